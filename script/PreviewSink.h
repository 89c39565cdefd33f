// Where a dry run says what each command would have done to the world, instead of doing it.
#pragma once

#include "base/Errors.h"

#include <string>

namespace belfrey {

class PreviewSink
{
public:
    virtual ~PreviewSink() = default;
    // One effect the run would have had: "would copy A → B".
    virtual void Would(const std::string& line) = 0;
    // A command would delete most of a tree (or all of it): said once more at the end of the run.
    virtual void MassDeletion(const std::string& line) = 0;
};

// A dry run's word that the real run would end at this statement with a failure escaping it. It escapes the
// dry run in its place, carrying the real failure's text, so that the dry run stops where the real run would
// and its caller says "would fail: " and the text.
class FailureForecast : public ScriptError
{
public:
    using ScriptError::ScriptError;
};

} // namespace belfrey
