/*
 * A console command tree in which each CommandObject holds named options and child objects,
 * addressed by dotted paths such as "a.b.option". execute walks down the tree, stripping each
 * non-root object's name plus a dot from the path, and tries an object's own options before its
 * children. nodeAutoComplete strips names the same way and gathers matching option names and child
 * paths, tracing them to standard error. The root, which has no parent, consumes no name. The base
 * get, set and run do nothing.
 */
#include "client/shell/CommandObject.h"

#include "client/gui/ConsoleStream.h"

#include <iostream>

namespace Mossgrid {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    // An empty prefix always matches; a prefix longer than the text never does.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A rule of 28 '=' that frames each completion trace.
const std::string traceRule(28, '=');

} // namespace

CommandArgument parseCommandArgument(const std::string& text) {
    CommandArgument argument;
    const auto equals = text.find('=');
    // Without '=' the whole text, spaces included, becomes the name.
    if (equals == std::string::npos) {
        argument.name = text;
        return argument;
    }
    argument.kind = CommandArgument::Kind::Assignment;
    // Only the first word of each side is kept: "fov = 90 x" gives name "fov" and value "90", and
    // "a=b=c" gives value "b=c".
    argument.name = firstWord(text.substr(0, equals));
    argument.value = firstWord(text.substr(equals + 1));
    return argument;
}

std::string firstWord(const std::string& text) {
    // Skips spaces only, not tabs; text made only of spaces gives an empty word.
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = text.find(' ', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::vector<std::string> CommandObject::nodeAutoComplete(const std::string& path) {
    std::cerr << traceRule << '\n' << "nodeAutoComplete at " << name << '\n';
    std::vector<std::string> candidates;
    std::string prefix;
    std::string rest = path;
    bool descend = true;
    if (parent != nullptr) {
        // The object's own name is a candidate when it begins with the path typed so far: "gr"
        // offers "graphics".
        if (startsWith(name, path)) {
            candidates.push_back(name);
        }
        prefix = name + ".";
        // The object descends only when the path already names it in full with a dot; otherwise
        // only its own name can be offered.
        if (startsWith(path, prefix)) {
            rest = path.substr(prefix.size());
        } else {
            descend = false;
        }
    }
    if (descend) {
        for (const std::string& option : collectCompletions(rest)) {
            // Each candidate gets this object's "name." prefix, so the caller receives paths
            // relative to itself.
            candidates.push_back(prefix + option);
        }
        for (const auto& child : children) {
            for (const std::string& candidate : child->nodeAutoComplete(rest)) {
                candidates.push_back(prefix + candidate);
            }
        }
        for (const std::string& candidate : candidates) {
            std::cerr << candidate << '\n';
        }
    }
    std::cerr << traceRule << "\n\n\n";
    return candidates;
}

void CommandObject::get(const std::string&, std::ostream&) {}

void CommandObject::set(const std::string&, const std::string&) {}

void CommandObject::run(const std::string&) {}

bool CommandObject::execute(const std::string& path) {
    const std::string prefix = name + ".";
    const bool named = startsWith(path, prefix);
    // The option is tried first, so an option and a child with the same name resolve to the
    // option.
    if (named && executeOption(path.substr(prefix.size()))) {
        return true;
    }
    std::string rest = path;
    if (parent != nullptr) {
        // A non-root object that is not named in the path handles nothing; the root hands the
        // whole path to its children.
        if (!named) {
            return false;
        }
        rest = path.substr(prefix.size());
    }
    for (const auto& child : children) {
        // The first child that handles the path wins, in the order the children were added.
        if (child->execute(rest)) {
            return true;
        }
    }
    return false;
}

bool CommandObject::executeOption(const std::string& text) {
    std::cerr << "settings cmd: " << text << std::endl;
    const CommandArgument argument = parseCommandArgument(text);
    const auto found = options.find(argument.name);
    if (found == options.end()) {
        return false;
    }
    const CommandOption& option = found->second;
    // An action runs even when a value is given; other options set on "name=value" and print their
    // value on a bare name.
    if (option.kind == CommandOption::Kind::Action) {
        run(option.name);
    } else if (argument.kind == CommandArgument::Kind::Assignment) {
        set(option.name, argument.value);
    } else {
        ConsoleStream out(printer());
        get(option.name, out.stream);
    }
    return true;
}

void CommandObject::addOption(CommandOption option) {
    // The key is copied before the option is moved; an option with the same name is replaced.
    std::string key = option.name;
    options.insert_or_assign(std::move(key), std::move(option));
}

void CommandObject::addChild(std::unique_ptr<CommandObject> child) {
    // Setting the parent makes the child non-root, so it must be named in every path that reaches
    // it.
    child->parent = this;
    children.push_back(std::move(child));
}

std::vector<std::string> CommandObject::collectCompletions(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& [optionName, option] : options) {
        if (startsWith(optionName, prefix)) {
            names.push_back(optionName);
        }
    }
    return names;
}

} // namespace Mossgrid
