/*
 * Opening a key normalises its path, records the attempt and hands out a Key that works directly
 * on the value map stored in the registry. A write is therefore visible at once to the test and to
 * other open keys on the same path. Keys hold references, so the registry must outlive them and an
 * entry must not be erased while a Key on it is open.
 */
#pragma once

#include "settings/Registry.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// An in-memory registry. Key paths and value names match ignoring ASCII case, as in the real
// registry. Tests can deny keys, refuse writes of one value, and see reads, writes and open keys.
class FakeRegistry : public Registry {
public:
    // A type of its own keeps binary data apart from text in the variant, so readText does not
    // return it.
    struct Binary {
        std::string bytes;
        bool operator==(const Binary&) const = default;
    };
    using Value = std::variant<std::int32_t, std::string, Binary>;
    using Values = std::map<std::string, Value>; // lower-case names; "" is the default value
    using KeyId = std::pair<RegistryHive, std::string>;

    static std::string lower(std::string s) {
        // Only A to Z change, whatever the locale; bytes of UTF-8 characters stay as they are.
        std::transform(s.begin(), s.end(), s.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return s;
    }
    static KeyId id(RegistryHive hive, std::string path) {
        // One leading backslash is dropped, so "\Software\X" and "software\x" give the same id.
        if (!path.empty() && path.front() == '\\')
            path.erase(0, 1);
        return {hive, lower(path)};
    }

    // Creates the key when it is absent; hasKey asks without creating. Names put in here must be
    // lower case, since a Key looks up only the lower-case form.
    Values& key(RegistryHive hive, const std::string& path) { return keys[id(hive, path)]; }
    Values& userKey(const std::string& path) { return key(RegistryHive::CurrentUser, path); }
    bool hasKey(RegistryHive hive, const std::string& path) const {
        return keys.count(id(hive, path)) != 0;
    }

    std::unique_ptr<RegistryKey> openKey(RegistryHive hive, const std::string& path,
                                         bool canCreate) override {
        const KeyId k = id(hive, path);
        // Recorded before any refusal, so failed attempts are listed too, with the access asked
        // for.
        opened.push_back({k, canCreate});
        // Checked before the lookup, so a denied key is refused even when it exists.
        if (denied.count(k) != 0)
            return nullptr;
        auto it = keys.find(k);
        if (it == keys.end()) {
            if (!canCreate || refuseCreate)
                return nullptr;
            // Inserting into a std::map leaves references to other entries valid, so Keys already
            // open keep working.
            it = keys.emplace(k, Values{}).first;
        }
        return std::make_unique<Key>(*this, it->second);
    }

    std::optional<std::string> whyNotWritable(const std::string&) const override {
        return notWritable;
    }

    std::map<KeyId, Values> keys;
    std::set<KeyId> denied;
    bool refuseCreate = false;
    std::string refuseWriteOf;              // a value name whose write fails
    std::optional<std::string> notWritable; // what whyNotWritable answers
    std::vector<std::pair<KeyId, bool>> opened;
    std::vector<std::string> reads;
    std::vector<std::string> writes;
    int openCount = 0;

private:
    class Key : public RegistryKey {
    public:
        // Counts the living Keys; 0 again once each has been destroyed.
        Key(FakeRegistry& reg, Values& values) : reg_(reg), values_(values) { ++reg_.openCount; }
        ~Key() override { --reg_.openCount; }

        std::optional<std::int32_t> readInteger(const std::string& name) const override {
            // Recorded as the caller spelled it, even when the value turns out to be missing.
            reg_.reads.push_back(name);
            const auto it = values_.find(lower(name));
            if (it == values_.end())
                return std::nullopt;
            // A value of another type reads as nullopt, just like a missing one.
            if (const auto* v = std::get_if<std::int32_t>(&it->second))
                return *v;
            return std::nullopt;
        }
        std::optional<std::string> readDefaultText() const override {
            const auto it = values_.find("");
            // Unlike a named value, a missing default value gives empty text; nullopt means it
            // holds another type. This read is not recorded.
            if (it == values_.end())
                return std::string();
            if (const auto* v = std::get_if<std::string>(&it->second))
                return *v;
            return std::nullopt;
        }
        bool writeInteger(const std::string& name, std::int32_t value) override {
            // A refused write leaves the old value and is not listed in writes. An empty
            // refuseWriteOf refuses nothing.
            if (!reg_.refuseWriteOf.empty() && lower(name) == lower(reg_.refuseWriteOf))
                return false;
            reg_.writes.push_back(name);
            // Replaces the value whatever its type was, so a text becomes an integer.
            values_[lower(name)] = value;
            return true;
        }

        std::optional<std::string> readText(const std::string& name) const override {
            reg_.reads.push_back(name);
            const auto it = values_.find(lower(name));
            if (it == values_.end())
                return std::nullopt;
            if (const auto* v = std::get_if<std::string>(&it->second))
                return *v;
            return std::nullopt;
        }
        bool writeText(const std::string& name, const std::string& text) override {
            if (!reg_.refuseWriteOf.empty() && lower(name) == lower(reg_.refuseWriteOf))
                return false;
            reg_.writes.push_back(name);
            values_[lower(name)] = text;
            return true;
        }

    private:
        FakeRegistry& reg_;
        Values& values_;
    };
};
