#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class RegistryHive { CurrentUser, ClassesRoot };

// One opened key. Releasing the object closes the key, also when the operation that opened it
// ends in an error.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // Empty when the value is missing or not a 32-bit integer.
    virtual std::optional<std::int32_t> readInteger(const std::string& name) const = 0;
    // The key's default (unnamed) value: "" when missing or empty, empty optional when it is not
    // text.
    virtual std::optional<std::string> readDefaultText() const = 0;
    // False when the store refuses the value.
    virtual bool writeInteger(const std::string& name, std::int32_t value) = 0;
    // A named text value (UTF-8): empty when missing or not text.
    virtual std::optional<std::string> readText(const std::string& name) const = 0;
    // False when the store refuses the value. Any character is kept.
    virtual bool writeText(const std::string& name, const std::string& text) = 0;
};

// The settings' backing store, shaped like the Windows registry: keys below a hive, named typed
// values. Key paths use backslashes and count from the hive's root ("\Software\racetimer").
class Registry {
public:
    virtual ~Registry() = default;

    // Null when the key cannot be opened with full access or, without canCreate, is absent.
    virtual std::unique_ptr<RegistryKey> openKey(RegistryHive hive, const std::string& path,
                                                 bool canCreate) = 0;

    // Why the values of the current-user key at path could not be written now, for the
    // operator; empty when they could, as far as can be seen without writing.
    virtual std::optional<std::string> whyNotWritable(const std::string& path) const = 0;
};
