#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace Mossgrid {

class SettingsException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ParseSettingsError : public SettingsException {
public:
    explicit ParseSettingsError(const std::string& value);
};

// One named setting, read and set as text.
class AbsSettingsItem {
public:
    explicit AbsSettingsItem(std::string name) : name(std::move(name)) {}
    AbsSettingsItem(const AbsSettingsItem&) = delete;
    AbsSettingsItem& operator=(const AbsSettingsItem&) = delete;

    virtual std::string toString() const = 0;
    // Sets the value from text; on failure throws and keeps the value.
    virtual void parse(const std::string& text) = 0;
    virtual ~AbsSettingsItem() = default;
    // `destination` must point to a value of the item's own type.
    virtual void copyValueTo(void* destination) const = 0;

    std::string name;
};

template <typename T> class SettingsItem;

// "on" / "off", exactly.
template <> class SettingsItem<bool> : public AbsSettingsItem {
public:
    using ValueType = bool;
    SettingsItem(std::string name, bool value) : AbsSettingsItem(std::move(name)), value(value) {}

    std::string toString() const override;
    void parse(const std::string& text) override;
    void copyValueTo(void* destination) const override;

    bool value;
};

// Decimal text of a 32-bit signed value on every platform. Bad text raises
// std::invalid_argument("stol"), a value beyond 32 bits std::out_of_range("stol").
template <> class SettingsItem<long> : public AbsSettingsItem {
public:
    using ValueType = std::int32_t;
    SettingsItem(std::string name, std::int32_t value) : AbsSettingsItem(std::move(name)), value(value) {}

    std::string toString() const override;
    void parse(const std::string& text) override;
    void copyValueTo(void* destination) const override;

    std::int32_t value;
};

// The program's settings; every store registers these same objects.
extern SettingsItem<bool> creativeModeSetting; // "creativeMode", off
extern SettingsItem<long> consoleSizeSetting;  // "consoleSize", 30
extern SettingsItem<bool> collisionsSetting;   // "collisions", on

class SettingsCache;

// Registry of settings by name. It does not own the items. One mutex guards
// the map and every value read or written through the store or its caches.
class Settings {
public:
    // A store holding the three program settings.
    static std::unique_ptr<Settings> create();

    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Registers `item` under its name, replacing an item of the same name.
    Settings& add(AbsSettingsItem& item);
    // Callers hold the mutex. Throws SettingsException for an unknown name.
    AbsSettingsItem& find(const std::string& name);

    std::string getString(const std::string& name);
    void setString(const std::string& name, const std::string& text);
    // Every name with its value text, in byte-wise name order.
    std::map<std::string, std::string> items();

private:
    friend class SettingsCache;

    std::mutex mutex;
    std::map<std::string, AbsSettingsItem*> itemsByName;
};

class AbsSettingsCacheItem;

// Accessors refreshed together by the thread that reads them. Declare it
// before its accessors in the owner, so they go first.
class SettingsCache {
public:
    explicit SettingsCache(Settings& settings) : settings(&settings) {}
    // Without a store (null) values are copied without a lock.
    explicit SettingsCache(Settings* settings) : settings(settings) {}
    ~SettingsCache();
    SettingsCache(const SettingsCache&) = delete;
    SettingsCache& operator=(const SettingsCache&) = delete;

    // Copies every accessor's item value into the accessor, under the store's mutex.
    void refresh();

    Settings* settings;
    std::set<AbsSettingsCacheItem*> accessors;
};

// A cached copy of one item's value, registered in its cache while it lives.
class AbsSettingsCacheItem {
public:
    AbsSettingsCacheItem(SettingsCache& cache, AbsSettingsItem& item);
    virtual ~AbsSettingsCacheItem();
    AbsSettingsCacheItem(const AbsSettingsCacheItem&) = delete;
    AbsSettingsCacheItem& operator=(const AbsSettingsCacheItem&) = delete;

    virtual void* valueAddress() = 0;

    SettingsCache* cache;
    AbsSettingsItem* item;
};

// Read `value` directly, without locking, on the thread that refreshes the cache.
template <typename T> class SettingsAccessor : public AbsSettingsCacheItem {
public:
    SettingsAccessor(SettingsCache& cache, SettingsItem<T>& item) : AbsSettingsCacheItem(cache, item) {}

    void* valueAddress() override { return &value; }

    typename SettingsItem<T>::ValueType value{};
};

} // namespace Mossgrid
