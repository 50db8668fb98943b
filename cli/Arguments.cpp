/*
 * Turns the arguments of a command into options and operands, guided by a table of rules.
 * ParseArguments walks them once from left to right and records each option under its rule's long
 * name, so that Has and Value find it whichever spelling was used. The first mistake throws a
 * UsageError and no partial result is returned.
 */
#include "Arguments.h"

#include "Failure.h"

#include <algorithm>

namespace plomik::cli {

namespace {

const Option* FindLong(std::span<const Option> rules, std::string_view name) {
    const auto found = std::find_if(rules.begin(), rules.end(),
                                    [name](const Option& rule) { return rule.name == name; });
    return found == rules.end() ? nullptr : &*found;
}

const Option* FindShort(std::span<const Option> rules, char name) {
    const auto found = std::find_if(rules.begin(), rules.end(), [name](const Option& rule) {
        return rule.shortName != 0 && rule.shortName == name;
    });
    return found == rules.end() ? nullptr : &*found;
}

} // namespace

bool ParsedArguments::Has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [name](const auto& option) { return option.first == name; });
}

// Later entries overwrite earlier ones: after --out=a --out=b the result is b. An option not given
// yields nullopt, a flag that was given an empty text.
std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [option, text] : options) {
        if (option == name)
            value = text;
    }
    return value;
}

// The option names in the result are views of the text behind the rules, which must outlive it;
// values and operands are copies.
ParsedArguments ParseArguments(std::span<const std::string> args, std::span<const Option> rules) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The length test makes an operand of "-" and of an empty argument.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            // In --out=file the "=" is at 5, so 3 characters from 2 on give "out". Without "=" the
            // count is huge and substr stops at the end of the argument.
            const std::string_view name = std::string_view(arg).substr(2, equals - 2);
            const Option* rule = FindLong(rules, name);
            if (rule == nullptr)
                throw UsageError("neznámá volba „--" + std::string(name) + "“");
            if (!rule->TakesValue()) {
                if (equals != std::string::npos)
                    throw UsageError("volba „--" + std::string(name) + "“ nemá hodnotu");
                parsed.options.emplace_back(rule->name, std::string());
            } else if (equals != std::string::npos) {
                parsed.options.emplace_back(rule->name, arg.substr(equals + 1));
            } else if (i + 1 < args.size()) {
                // The next argument becomes the value even when it begins with "-"; the increment
                // keeps the loop from reading it again.
                parsed.options.emplace_back(rule->name, args[++i]);
            } else {
                throw UsageError("volba „--" + std::string(name) + "“ potřebuje hodnotu");
            }
            continue;
        }
        // One or more short options: flags, the last one may take a value (-oFILE, -o FILE).
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const Option* rule = FindShort(rules, arg[at]);
            if (rule == nullptr)
                throw UsageError("neznámá volba „-" + std::string(1, arg[at]) + "“");
            if (!rule->TakesValue()) {
                parsed.options.emplace_back(rule->name, std::string());
                continue;
            }
            // In -hoFILE, h is a flag and o takes the rest, FILE. Only when nothing follows the
            // letter is the next argument used.
            if (at + 1 < arg.size())
                parsed.options.emplace_back(rule->name, arg.substr(at + 1));
            else if (i + 1 < args.size())
                parsed.options.emplace_back(rule->name, args[++i]);
            else
                throw UsageError("volba „-" + std::string(1, arg[at]) + "“ potřebuje hodnotu");
            break;
        }
    }
    return parsed;
}

} // namespace plomik::cli
