#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include "platform/SettingsStore.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Util {

// The settings store of the whole system: a typed view of one key of the
// settings tree (see platform/SettingsStore.h), addressed by a key path under
// a root. Value names may carry a relative key path: "Window/Left" on the key
// "SOFTWARE/Quorlan" is the value Left of the key SOFTWARE\Quorlan\Window;
// "\/" in a name stands for a "/" that is part of the name. A name that ends
// in "/" designates the unnamed value of its key.
//
// Nothing is cached: every operation goes to the store and back, so getters
// see what any other store object wrote last, and what another process
// wrote once it is on disk. The store takes a setting at once and writes it
// behind the caller (Platform::settingsStore), so no setter waits on the
// disk. Missing values, values of another type or size, and store failures
// read as the caller's default; setters and deletions report what the store
// refused as false. Nothing is thrown.
//
// Thread rule: none needed outside a batch (beginBatch). The object holds
// only its key path and root, which never change, and every operation is
// self-contained, so any thread may use one object or several on the same
// key at the same time.
class ConfigFile : noncopyable {
public:
    // A store on the key path under the current user's root; "/" in the path
    // become "\".
    explicit ConfigFile(const String& keyPath);
    ConfigFile(const String& keyPath, Platform::SettingsRoot root);

    virtual String keyPath() const;
    // Clear names, then list the subkeys (values) of the store's key, or of
    // the key below it at relativePath when that is not empty.
    virtual void subkeys(std::vector<String>& names, const String& relativePath) const;
    virtual void values(std::vector<String>& names, const String& relativePath) const;

    virtual String getString(const String& name, const String& defaultValue) const;
    virtual bool setString(const String& name, const String& value);
    // The first four bytes of a binary value, completed with zeros.
    virtual float getFloat(const String& name, float defaultValue) const;
    virtual void setFloat(const String& name, float value);
    virtual bool getBool(const String& name, bool defaultValue) const;
    virtual bool setBool(const String& name, bool value);
    virtual unsigned int getUInt(const String& name, unsigned int defaultValue) const;
    virtual bool setUInt(const String& name, unsigned int value);
    virtual std::uint64_t getUInt64(const String& name, std::uint64_t defaultValue) const;
    virtual bool setUInt64(const String& name, std::uint64_t value);
    virtual int getInt(const String& name, int defaultValue) const;
    virtual bool setInt(const String& name, int value);
    // Leaves data empty when the value cannot be read.
    virtual void getBinary(const String& name, std::vector<std::uint8_t>& data) const;
    virtual bool setBinary(const String& name, const std::vector<std::uint8_t>& data);
    virtual bool setBinary(const String& name, const void* data, std::int32_t size);
    virtual bool deleteValue(const String& name);
    // The key must have no subkeys of its own.
    virtual bool deleteKey(const String& name);
    // Copies the value of that name from source, type and bytes unchanged.
    virtual void copyValue(const String& name, const ConfigFile& source);
    // Does nothing: the store writes every change soon, and before the
    // process ends, on its own; a caller here (a console line) must not wait
    // for the disk.
    virtual void flush();

    // Between these two, the setters of this object (and of its overrides)
    // gather their values instead of writing each, and commitBatch writes
    // them all in one change of the store, so that a reader, or the store
    // after a crash, has all of them or none (values under one top-level
    // key; see Platform::SettingsStore::writeValues). The setters return
    // true meanwhile; commitBatch says whether the change was stored. A
    // batch belongs to the thread that began it; deletions are not
    // gathered.
    void beginBatch();
    bool commitBatch();

    virtual ~ConfigFile();

private:
    struct Location {
        std::string keyPath; // "\"-separated, as the store takes it
        std::string valueName;
    };
    Location locate(const String& name) const;
    bool put(const String& name, Platform::SettingsValue value);
    std::string keyPathFor(const String& relativePath) const;

    String m_keyPath;
    Platform::SettingsRoot m_root;
    std::unique_ptr<std::vector<Platform::SettingsWrite>> m_batch;
};

} // namespace Util
