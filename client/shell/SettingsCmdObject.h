#pragma once

#include "client/shell/CommandObject.h"

namespace Mossgrid {

class Settings;

// "settings": one value option per setting the store held when it was built.
class SettingsCmdObject : public CommandObject {
public:
    explicit SettingsCmdObject(Settings& settings);

    // Writes the value text and a line break.
    void get(const std::string& option, std::ostream& out) override;
    // A value the setting does not take raises CommandShellError and keeps
    // the old value.
    void set(const std::string& option, const std::string& value) override;

    Settings& settings;
};

} // namespace Mossgrid
