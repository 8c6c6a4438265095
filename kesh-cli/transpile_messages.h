// Every text of the translation that a user reads: loader errors and the
// warnings of the emitters, kept together so they can be compared as a whole.
// Placeholders are fmt's "{}"; names shown quoted go through quoted() first.
#pragma once

#include <string>
#include <string_view>

namespace msg {

inline constexpr std::string_view kIncludeCycle = "INCLUDE cycle detected at {}";
inline constexpr std::string_view kIncludeWrap = "INCLUDE {}: {}";
inline constexpr std::string_view kIncludeTooDeep = "INCLUDE chain deeper than {} files at {}";
inline constexpr std::string_view kIncludeTooLarge = "INCLUDE expansion larger than {} bytes at {}";

inline constexpr std::string_view kStrayAtom = "Ignoring stray atom {} at statement level";
inline constexpr std::string_view kSetUsage = "SET requires (SET <name> <expr>)";
inline constexpr std::string_view kOutsideLoop = "{} outside a loop \u2014 skipped";
inline constexpr std::string_view kUnknownStatement = "Unknown KESH symbol {} \u2014 emitted as no-op";
inline constexpr std::string_view kUnknownSymbol = "Unknown symbol {} in expression \u2014 substituted 0";
inline constexpr std::string_view kUnknownCall = "Unknown KESH symbol {} in expression \u2014 evaluated as 0";
inline constexpr std::string_view kMissingArguments =
    "{} called with {} argument(s) where its DEFUN takes {} \u2014 each missing one reads the caller's variable of "
    "that name, else 0";
inline constexpr std::string_view kExtraArguments =
    "{} called with {} argument(s) where its DEFUN takes {} \u2014 the extra ones are dropped unevaluated";
inline constexpr std::string_view kSharedVariable =
    "Names {} all become the C variable {} \u2014 the sketch holds them as one variable";
inline constexpr std::string_view kSharedFunction =
    "Function names {} all become the C function {} \u2014 the sketch keeps one function, the last defined";
// The last placeholder of these two is where the call stands: kInStatement or
// kInExpression.
inline constexpr std::string_view kDefunNamedLikeForm =
    "DEFUN {} is named like the built-in form {} \u2014 {}, the sketch runs the built-in form in its place";
inline constexpr std::string_view kDefunCalledForForm =
    "DEFUN {} is named like the built-in form {} \u2014 {}, the sketch calls the DEFUN";
inline constexpr std::string_view kInStatement = "in a statement";
inline constexpr std::string_view kInExpression = "in an expression";
// A form the sketch writes as a statement, where the interpreter's value of it
// may be more than the empty value the sketch's 0 stands for. The last
// placeholder is kForValue or kAwaitValue.
inline constexpr std::string_view kValueLost =
    "{} has no value in the sketch, which gives 0 in its place \u2014 the interpreter gives {}";
inline constexpr std::string_view kForValue = "the value of its last body form";
inline constexpr std::string_view kAwaitValue = "1 when its condition held";
inline constexpr std::string_view kFormNotUpperCase =
    "{} is not written in upper case \u2014 the sketch takes it as the form {}, while the interpreter knows no form "
    "{} and reports an unknown symbol";
inline constexpr std::string_view kNoMeaning = "{} has no meaning in the CRUMB simulation \u2014 evaluated as 0";
inline constexpr std::string_view kTooDeepStatement = "Form nested deeper than {} levels \u2014 skipped";
inline constexpr std::string_view kTooDeepExpression = "Expression nested deeper than {} levels \u2014 evaluated as 0";
inline constexpr std::string_view kTooLongExpression = "Expression longer than {} bytes \u2014 evaluated as 0";

inline constexpr std::string_view kWriteUsage = "WRITE requires (WRITE <D/A/P> <pin> <val>)";
inline constexpr std::string_view kWriteType = "WRITE type must be D, A or P (got {})";
inline constexpr std::string_view kToneUsage = "TONE requires (TONE pin freq duration)";
inline constexpr std::string_view kPulseUsage = "PULSE requires (PULSE pin count duration)";
inline constexpr std::string_view kBlinkUsage = "BLINK requires (BLINK pin count duration)";
inline constexpr std::string_view kHandlerNotCalled =
    "{} handler {} is never called in the CRUMB simulation \u2014 the interrupt is armed with an empty handler";

}  // namespace msg

/// s between double quotes with backslash escapes: quotes, backslashes, control
/// characters and bytes that are not UTF-8 are escaped; other characters stay.
std::string quoted(std::string_view s);
