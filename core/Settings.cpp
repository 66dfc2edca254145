/*
 * Defines the three program settings, the text conversions for on/off and 32-bit integer items, a
 * name-keyed registry whose mutex serialises every lookup, read and write, and caches that copy
 * item values into accessors. An accessor enrols itself in its cache when constructed and leaves
 * when destroyed. The cache's destructor nulls each surviving accessor's back pointer, so that
 * accessor's later destructor skips the erase. refresh must run on the reading thread before it
 * reads accessor values, since those values are plain copies.
 */
#include "core/Settings.h"

#include <limits>

namespace Mossgrid {

// Defined in this order: they are constructed in it during static initialisation.
SettingsItem<bool> creativeModeSetting("creativeMode", false);
SettingsItem<long> consoleSizeSetting("consoleSize", 30);
SettingsItem<bool> collisionsSetting("collisions", true);

ParseSettingsError::ParseSettingsError(const std::string& value)
    : SettingsException("Cannot parse settings value '" + value + "'") {}

std::string SettingsItem<bool>::toString() const {
    return value ? "on" : "off";
}

void SettingsItem<bool>::parse(const std::string& text) {
    if (text == "on") {
        value = true;
    } else if (text == "off") {
        value = false;
    } else {
        throw ParseSettingsError(text);
    }
}

void SettingsItem<bool>::copyValueTo(void* destination) const {
    *static_cast<bool*>(destination) = value;
}

std::string SettingsItem<long>::toString() const {
    return std::to_string(value);
}

void SettingsItem<long>::parse(const std::string& text) {
    // std::stol throws std::invalid_argument when the text has no leading number, and
    // std::out_of_range beyond long. Characters after the digits are ignored, so "12abc" parses as
    // 12.
    const long parsed = std::stol(text);
    // The value is 32 bits even where long is 64.
    if (parsed < std::numeric_limits<std::int32_t>::min() ||
        parsed > std::numeric_limits<std::int32_t>::max()) {
        // Example: "3000000000" fits a 64-bit long but exceeds 2147483647. It is rejected with the
        // same exception type stol raises, and value stays unchanged.
        throw std::out_of_range("stol");
    }
    value = static_cast<std::int32_t>(parsed);
}

void SettingsItem<long>::copyValueTo(void* destination) const {
    *static_cast<std::int32_t*>(destination) = value;
}

std::unique_ptr<Settings> Settings::create() {
    auto settings = std::make_unique<Settings>();
    settings->add(creativeModeSetting).add(consoleSizeSetting).add(collisionsSetting);
    return settings;
}

Settings& Settings::add(AbsSettingsItem& item) {
    std::lock_guard lock(mutex);
    // Assignment, not insert, so a later item with the same name replaces the earlier one.
    itemsByName[item.name] = &item;
    return *this;
}

// Takes no lock itself: getString and setString lock first, and std::mutex is not recursive, so
// locking here would deadlock them.
AbsSettingsItem& Settings::find(const std::string& name) {
    const auto found = itemsByName.find(name);
    if (found == itemsByName.end()) {
        throw SettingsException("Cannot find variable: '" + name + "'");
    }
    return *found->second;
}

std::string Settings::getString(const std::string& name) {
    std::lock_guard lock(mutex);
    return find(name).toString();
}

void Settings::setString(const std::string& name, const std::string& text) {
    std::lock_guard lock(mutex);
    find(name).parse(text);
}

std::map<std::string, std::string> Settings::items() {
    std::lock_guard lock(mutex);
    std::map<std::string, std::string> result;
    for (const auto& [name, item] : itemsByName) {
        result.emplace(name, item->toString());
    }
    return result;
}

SettingsCache::~SettingsCache() {
    // Accessors that outlive their cache must not reach back into it.
    for (AbsSettingsCacheItem* accessor : accessors) {
        accessor->cache = nullptr;
    }
}

void SettingsCache::refresh() {
    // A default-constructed unique_lock owns no mutex. With a null store the loop runs unlocked
    // and nothing is released at scope end.
    std::unique_lock<std::mutex> lock;
    if (settings != nullptr) {
        lock = std::unique_lock(settings->mutex);
    }
    for (AbsSettingsCacheItem* accessor : accessors) {
        // copyValueTo writes through void*, which relies on SettingsAccessor<T> storing
        // SettingsItem<T>::ValueType, for example int32_t for the long item.
        accessor->item->copyValueTo(accessor->valueAddress());
    }
}

AbsSettingsCacheItem::AbsSettingsCacheItem(SettingsCache& cache, AbsSettingsItem& item)
    : cache(&cache), item(&item) {
    cache.accessors.insert(this);
}

AbsSettingsCacheItem::~AbsSettingsCacheItem() {
    if (cache != nullptr) {
        cache->accessors.erase(this);
    }
}

} // namespace Mossgrid
