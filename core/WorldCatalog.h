#pragma once

#include "core/BlockType.h"
#include "core/WorldClass.h"

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Mossgrid {

class WorldCatalogException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WorldClassNotFoundException : public WorldCatalogException {
public:
    using WorldCatalogException::WorldCatalogException;
};

// The registry of block types by id and by name. Filled once at construction
// with the built-in types and only read afterwards, so it can be shared
// between threads without a lock.
class WorldCatalog {
public:
    // Registers the built-in types, in id order.
    WorldCatalog();

    // Validates and registers one type; throws WorldCatalogException and
    // leaves the catalog unchanged when the record is rejected.
    void add(const WorldClass& c);

    // The record of type t; throws WorldClassNotFoundException
    // ("Block type is not registered: <id>") when there is none.
    const WorldClass& get(BlockType t) const;

    // The record of type t, or null when it is not registered.
    const WorldClass* find(BlockType t) const;

    // Exact, case-sensitive lookup; never throws.
    std::optional<BlockType> findByName(std::string_view name) const;

    const std::map<BlockType, WorldClass>& classes() const { return m_classes; }
    // Types offered in the block menu, in id order.
    const std::map<BlockType, std::string>& blockMenuTypes() const { return m_blockMenuTypes; }
    const std::map<std::string, BlockType, std::less<>>& typesByName() const { return m_typesByName; }

    // The process-wide catalog, built on first use.
    static const WorldCatalog& instance();

    // The records the constructor registers.
    static std::vector<WorldClass> builtInClasses();

private:
    std::map<BlockType, WorldClass> m_classes;
    std::map<BlockType, std::string> m_blockMenuTypes;
    std::map<std::string, BlockType, std::less<>> m_typesByName;
};

} // namespace Mossgrid
