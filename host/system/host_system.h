// host_system.h - the reference host's own calls into the operating system
// for its private folders, its output files and a closed standard output:
// the few places where korhost needs more than the C++ library offers.
#pragma once

#include <string>

/// What a program calls its private folders, one for each of its processes:
/// each folder is named `prefix` and six letters or digits; it holds the
/// file `ownerMark` whose lock says that its process lives, and may hold
/// `outputFile`, which goes with the folder when the process is ended by a
/// closed standard output.
struct PlatformPrivateFolderNames {
    const char* prefix;
    const char* ownerMark;
    const char* outputFile;
};

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
/// that no file opened later takes the place of a standard stream. False
/// when one cannot be opened.
bool platformEnsureStandardDescriptors();

/// A fresh folder of `names` under `parent`, mode 0700, made atomically; ""
/// with `*reason` set when it cannot be made.
std::string platformMakePrivateFolder(const std::string& parent, const PlatformPrivateFolderNames& names,
                                      std::string* reason);

/// Marks `folder` (made by platformMakePrivateFolder) as this process's for
/// as long as it lives: a lock on its owner mark that the system drops when
/// the process ends, by whatever means. False when the mark cannot be made.
bool platformClaimPrivateFolder(const std::string& folder, const PlatformPrivateFolderNames& names);
/// Lets the mark go, before the process removes its own folder.
void platformReleasePrivateFolderClaim();

/// Removes the folders of `names` directly in `parent` whose process is
/// proven gone: the folder is a real folder of this user (no link), it holds
/// the mark and nobody holds it. Only the files directly in it are removed
/// (links as links, never what they point to), then the folder if that
/// empties it. A folder without the mark (made by an older program, or being
/// made right now) is left. Returns how many were removed.
int platformRemoveAbandonedFolders(const std::string& parent, const PlatformPrivateFolderNames& names);

/// Whether `folder` is a folder owned by this user that no other user may
/// write to; `*reason` tells why not.
bool platformIsOwnPrivateFolder(const std::string& folder, std::string* reason);

/// Whether users other than the owner and the owner's group may create
/// entries in `folder`.
bool platformIsWorldWritable(const std::string& folder);

/// The text of an errno value.
std::string platformErrorText(int error);

/// A file opened for writing that keeps its content until it is replaced.
class PlatformOutputFile {
public:
    PlatformOutputFile() = default;
    PlatformOutputFile(const PlatformOutputFile&) = delete;
    PlatformOutputFile& operator=(const PlatformOutputFile&) = delete;
    ~PlatformOutputFile();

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

/// Registers the folder of `names` removed when the process is ended by a
/// closed standard output (see platformEndQuietlyOnClosedOutput) or by a
/// caller of platformRemoveRegisteredFolderNow; "" forgets it.
void platformRegisterFolderToRemove(const std::string& folder, const PlatformPrivateFolderNames& names);

/// Removes the registered folder's output file and the folder itself using
/// only calls that are safe inside a signal handler.
void platformRemoveRegisteredFolderNow();

/// Makes a write to a standard output whose reader has gone end the process
/// quietly (after removing the registered folder) by the signal for a broken
/// pipe, as a Unix filter ends; a broken pipe elsewhere stays an error the
/// writer sees. To be called after the embedded runtime has started, which
/// sets that signal aside.
void platformEndQuietlyOnClosedOutput();
