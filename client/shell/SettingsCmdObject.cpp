/*
 * Maps the "settings" node's value options onto a Settings store. The store's failures are turned
 * into CommandShellError, so the shell prints them and does not end the client.
 */
#include "client/shell/SettingsCmdObject.h"

#include "core/Settings.h"

namespace Mossgrid {

SettingsCmdObject::SettingsCmdObject(Settings& settings) : CommandObject("settings"), settings(settings) {
    for (const auto& item : settings.items()) {
        addOption({item.first, CommandOption::Kind::Value});
    }
}

// Reads through the store's string form, so every setting prints the same way whatever its type.
void SettingsCmdObject::get(const std::string& option, std::ostream& out) {
    try {
        out << settings.getString(option) << '\n';
    } catch (const SettingsException& error) {
        // The store's own message is passed on unchanged as the shell's error text.
        throw CommandShellError(error.what());
    }
}

void SettingsCmdObject::set(const std::string& option, const std::string& value) {
    try {
        // When setString throws, control leaves before anything else here runs, and the text the
        // player sees comes from one of the handlers below.
        settings.setString(option, value);
    } catch (const SettingsException& error) {
        throw CommandShellError(error.what());
    } catch (const std::invalid_argument&) {
        // A number setting given no digits: a typing mistake, not a reason to end the client.
        throw CommandShellError(ParseSettingsError(value).what());
    } catch (const std::out_of_range&) {
        // An std::out_of_range from the store becomes a message that quotes the value as the
        // player typed it.
        throw CommandShellError("Settings value out of range '" + value + "'");
    }
}

} // namespace Mossgrid
