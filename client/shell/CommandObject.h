#pragma once

#include "client/gui/ConsolePrinter.h"

#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Mossgrid {

// A command that failed in a way the player should read; the shell prints
// "Error: " and the text.
class CommandShellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option of a node: a value read with `get` and assigned with `set`, or
// an action carried out by `run`.
struct CommandOption {
    enum class Kind { Value, Action };

    std::string name;
    Kind kind = Kind::Value;
};

// The last component of a command path: a plain name, or name=value.
struct CommandArgument {
    enum class Kind { Name, Assignment };

    Kind kind = Kind::Name;
    std::string name;
    std::string value;
};

// With an "=": the first word on each side of the first "=" (so
// "consoleSize = 40 50" assigns "40" to "consoleSize"). Without one: the
// whole text as the name, blanks included.
CommandArgument parseCommandArgument(const std::string& text);

// The text after any leading spaces, up to the next space or the end.
std::string firstWord(const std::string& text);

// A node of the console's command tree. A command is a dotted path of node
// names ending in an option: "settings.consoleSize=40", "world.clear".
class CommandObject {
public:
    explicit CommandObject(std::string name) : name(std::move(name)) {}
    virtual ~CommandObject() = default;
    CommandObject(const CommandObject&) = delete;
    CommandObject& operator=(const CommandObject&) = delete;

    // Completion candidates for a partial path, as full paths from this node
    // (the root contributes no component). Traces its work on standard error.
    std::vector<std::string> nodeAutoComplete(const std::string& path);
    // Where this node's output goes: the root's printer.
    virtual ConsolePrinter* printer() { return parent != nullptr ? parent->printer() : nullptr; }
    virtual void get(const std::string& option, std::ostream& out);
    virtual void set(const std::string& option, const std::string& value);
    virtual void run(const std::string& option);

    // True when a node of this subtree took the command.
    bool execute(const std::string& path);
    // The text after "<name>.": true when it names an option of this node.
    bool executeOption(const std::string& text);
    // Replaces an option of the same name.
    void addOption(CommandOption option);
    void addChild(std::unique_ptr<CommandObject> child);
    // This node's option names that begin with the prefix, in name order.
    std::vector<std::string> collectCompletions(const std::string& prefix) const;

    std::string name;
    CommandObject* parent = nullptr;
    std::vector<std::unique_ptr<CommandObject>> children;
    std::map<std::string, CommandOption> options;
};

} // namespace Mossgrid
