// host_system.h - the reference host's own calls into the operating system:
// korhost is a Unix program, and these are the few places where it needs
// more than the C++ library offers. Nothing else in host/ includes a system
// header for them.
#pragma once

#include <string>

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
/// that no file opened later takes the place of a standard stream. False
/// when one cannot be opened.
bool hostEnsureStandardDescriptors();

/// A fresh folder "korhost-XXXXXX" under `parent`, mode 0700, made
/// atomically; "" with `*reason` set when it cannot be made.
std::string hostMakePrivateFolder(const std::string& parent, std::string* reason);

/// Whether `folder` is a folder owned by this user that no other user may
/// write to; `*reason` tells why not.
bool hostIsOwnPrivateFolder(const std::string& folder, std::string* reason);

/// Whether users other than the owner and the owner's group may create
/// entries in `folder`.
bool hostIsWorldWritable(const std::string& folder);

/// The text of an errno value.
std::string hostErrorText(int error);

/// A file opened for writing that keeps its content until it is replaced.
class HostOutputFile {
public:
    HostOutputFile() = default;
    HostOutputFile(const HostOutputFile&) = delete;
    HostOutputFile& operator=(const HostOutputFile&) = delete;
    ~HostOutputFile();

    /// Opens (creating when missing) without truncating; false with the
    /// reason when the file cannot be written.
    bool open(const std::string& path, std::string* reason);
    /// Replaces the content by `text` and closes the file; false with the
    /// reason when a write, the truncation or the close fails (a full disk,
    /// /dev/full).
    bool replaceWith(const std::string& text, std::string* reason);

private:
    int fd_ = -1;
};

/// Registers the folder removed when the process is ended by a closed
/// standard output (see hostEndQuietlyOnClosedOutput) or by a caller of
/// hostRemoveRegisteredFolderNow; "" forgets it.
void hostRegisterFolderToRemove(const std::string& folder);

/// Removes the registered folder's error file and the folder itself using
/// only calls that are safe inside a signal handler.
void hostRemoveRegisteredFolderNow();

/// Makes a write to a standard output whose reader has gone end the process
/// quietly (after removing the registered folder) by the signal for a broken
/// pipe, as a Unix filter ends; a broken pipe elsewhere stays an error the
/// writer sees. To be called after the embedded runtime has started, which
/// sets that signal aside.
void hostEndQuietlyOnClosedOutput();
