// Where a dry run says what each command would have done to the world, instead of doing it.
#pragma once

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

} // namespace belfrey
