#pragma once

#include "settings/Registry.h"

#include <QString>

// The registry where the system has none: one file per key below the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config). The key "\Software\racetimer" lives in
// <config>/Software/racetimer.reg, so copies of the program under other names keep their own
// settings. Key names keep their letter case in the file name. The file is Windows-1252; names
// and texts are UTF-8 on this side of it.
//
// The file reads like a registry export, every value with its type:
//
//   [HKEY_CURRENT_USER\Software\racetimer]
//   Port=dword:00000004
//   @="text of the default value"
//   EventName="Stadtmeisterschaft"
//   Other=hex(1):41,00,01,01,00,00
//
// A value is a 32-bit integer only as "dword:" and exactly eight hex digits. A text value is
// quoted ("...", \" and \\ escaped); one that Windows-1252 cannot hold or that holds a control
// character is written as hex(1): its UTF-16LE bytes, as the registry exports a string, and
// reads back as it was. Names may be quoted
// and match ignoring ASCII case, as in the registry; "@" is the default value. Any other line
// (the section header, comments, garbage) is ignored and kept as it is. Every write replaces the
// whole file atomically, so a crash never leaves it half written.
//
// There is no classes root here: opening a key in it always fails.
class FileRegistry : public Registry {
public:
    explicit FileRegistry(QString configDir);

    // $XDG_CONFIG_HOME, or ~/.config when it is not set.
    static QString userConfigDir();

    // The file holding a current-user key; empty for a path that names no key (no component, or
    // a component that is "." or ".." or holds a slash).
    QString keyFile(const std::string& path) const;

    // A key whose file is absent opens empty with canCreate; its file appears at the first write.
    // A file that exists but cannot be read does not open at all, so it is never overwritten.
    std::unique_ptr<RegistryKey> openKey(RegistryHive hive, const std::string& path,
                                         bool canCreate) override;

    // Looks at the key file and its folders, and creates or changes nothing.
    std::optional<std::string> whyNotWritable(const std::string& path) const override;

private:
    QString configDir_;
};
