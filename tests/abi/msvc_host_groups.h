// msvc_host_groups.h - the groups of checks, each run in a process of its
// own (a fault in one group still lets the others report), and the checks
// of the host's own side that need no plug-in.
#pragma once

/// Runs the group called `name`; false when there is no such group.
bool runGroup(const char* name);
/// The groups' names, in the order the whole program runs them; null ends.
const char* const* groupNames();
/// The checks that need no plug-in: the Microsoft runtime's stream and the
/// host's own layout of what the plug-in calls.
void runHostChecks();
