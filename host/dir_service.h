// dir_service.h - the reference host's "IKorDirService": the folders of
// korhost by key, each answered as its native path. A folder it was given
// is answered as given; the folders it finds itself are in the platform's
// own form (on Windows with backslashes).
//
// "exe" is the folder of the korhost executable; "macros" is the folder set
// with setMacrosFolder (korhost --macros DIR; created when asked for), else
// the process's own folder (hostProcessFolder); "temp" is the platform's
// temporary folder ($TMPDIR or /tmp; GetTempPathW's on Windows); "startup"
// the folder set with setStartupFolder (empty by default);
// "pythonuser" is the runtime's user folder, where pip's --user installs go
// ("korhost/python2.7" in the user's data folder, $XDG_DATA_HOME or
// ~/.local/share, %APPDATA% on Windows; made by whoever installs there), or
// the folder set with setPythonUserFolder. Other keys
// answer an empty path. folderFor() also knows "logs", korhost's log folder
// ("korhost/logs" in the user's cache folder, ~/.cache or %LOCALAPPDATA%,
// created when asked for), which the host hands the plug-in through its
// data store rather than the directory service.
#pragma once

#include <string>

#include "kor/korwstring.h"
#include "kor/services/ikordirservice.h"

/// A folder of this process alone for its error file: made on the first call
/// with mode 0700 under $XDG_RUNTIME_DIR, else under "korhost" in the user's
/// cache folder (on Windows %LOCALAPPDATA%), else in the temporary folder;
/// removed with its content when the process exits. Two processes never
/// share it, and no other user can plant a file in it. "" with `*reason`
/// set when no folder can be made.
const std::string& hostProcessFolder(std::string* reason = nullptr);

class HostDirService : public virtual IKorDirService {
public:
    /// `exeFolder` empty: the folder of the running executable.
    explicit HostDirService(const std::string& exeFolder = std::string());

    /// The answer for "macros"; empty: back to the environment and default.
    void setMacrosFolder(const std::string& folder) {
        macrosFolder_ = folder;
        macrosMade_.clear();
    }
    void setExeFolder(const std::string& folder) { exeFolder_ = folder; }
    /// The answer for "startup", the folder whose scripts the plug-in runs
    /// at its start; empty: none.
    void setStartupFolder(const std::string& folder) { startupFolder_ = folder; }
    /// The answer for "pythonuser"; empty: back to the default.
    void setPythonUserFolder(const std::string& folder) { pythonUserFolder_ = folder; }

    /// The native folder for `key`, or "" for an unknown key.
    std::string folderFor(const std::string& key) const;

    /// The folder as a KorWString owned by the service; it stays valid, and
    /// is updated, until the next call with the same key.
    const KorWString& getDirectory(const KorCString& key) override;

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostDirService"; }

private:
    std::string exeFolder_;
    std::string macrosFolder_;
    std::string macrosMade_;   // macrosFolder_ once it was made
    std::string answered_[5];  // the text each answer above was made from
    std::string startupFolder_;
    std::string pythonUserFolder_;
    KorWString exe_;
    KorWString macros_;
    KorWString temp_;
    KorWString startup_;
    KorWString pythonUser_;
    KorWString unknown_;
};
