// The string tables: picks the language, loads its table and answers lookups by section and key.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/component.h"

namespace model {
class Bridge_Configuration;
}

namespace localization {

// Language codes as stored under "Language".
inline constexpr int kEnglish = 0;
inline constexpr int kRussian = 1;
inline constexpr int kPortuguese = 3;

// The code a device language gives on a first launch.
int code_for_system_language(std::string_view iso639);

class Localization final : public platform::Component {
public:
    static void operations(platform::OperationTable<Localization>& t);
    void describe(platform::FieldBinder& b) override;
    void on_load() override;
    void dump(nlohmann::json& game) const override;

    // Switches the language at run time; a table that cannot be read leaves the one in force.
    void Language(int lang);

    // Lookups in the table in force; a missing section or key gives an empty text.
    std::string GetStringPopups(std::string_view key) const;
    std::string GetStringCountries(std::string_view key) const;
    std::string GetStringParts(std::string_view key) const;
    std::string GetStringAnswers(std::string_view key) const;
    std::string GetMyAD(std::string_view key) const;
    // The learning screens' texts (practice, review, the answer card, the statistics).
    std::string GetStringLearning(std::string_view key) const;

    model::Bridge_Configuration* bridge = nullptr;
    // The language in force: 0, 1 or 3.
    int current() const { return current_; }

private:
    std::string lookup(std::string_view section, std::string_view key) const;
    void move_stroke(int code);
    // Reads and parses a table; the fault is empty on success.
    bool read_table(int code, nlohmann::json& table, std::string& path, std::string& fault) const;

    nlohmann::json jsonNode;
    int current_ = kEnglish;
};

// The resource that holds a language's table: "Localization/EN", "Localization/RU" or "Localization/PORT".
const char* table_resource(int code);

}  // namespace localization
