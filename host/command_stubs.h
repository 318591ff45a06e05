// command_stubs.h - a Python 2 module of stub functions, one per host
// command, for editors to index: each has the command's parameters, read
// from its prototype, and its prototype and description as docstring.
//
// A prototype is "name(parameter, ...)" where a parameter may carry a kind
// after a colon ("width: number"), a default after '=' ("value=None") and
// '*' or '**'. Whatever cannot be read that way (no parentheses, a name
// that is no identifier or a keyword) gives (*args, **kwargs). A command
// whose name cannot be a Python name (a keyword, say) is defined through
// globals() under its own name, as `kor` has it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class IScriptCommandSet;

/// One command as the stubs see it.
struct HostCommandStub {
    std::string name;
    std::string prototype;
    std::string description;
};

/// The commands of `commands`, in table order, those without a name left out.
std::vector<HostCommandStub> commandStubsOf(IScriptCommandSet& commands);

/// The parameter list of a stub for `prototype`: "name, width" or
/// "*args, **kwargs"; `keywords` are the runtime's reserved words.
std::string stubParameters(const std::string& prototype, const std::vector<std::string>& keywords);

/// Writes the stub module.
void writeCommandStubs(const std::vector<HostCommandStub>& commands, const std::vector<std::string>& keywords,
                       std::ostream& out);
