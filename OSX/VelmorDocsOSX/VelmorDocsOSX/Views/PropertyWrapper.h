#pragma once
// PropertyWrapper: one row of the preview pane's property list, a title and
// its value; a word-breaking row lets its value wrap at any character (for
// names and paths without spaces).

#include <memory>
#include <string>

class PropertyWrapper {
public:
    PropertyWrapper(std::string title, std::string value)
        : propertyTitle_(std::move(title)), propertyValue_(std::move(value))
    {
    }

    static std::shared_ptr<PropertyWrapper> wrapperWithTitle(std::string title, std::string value)
    {
        return std::make_shared<PropertyWrapper>(std::move(title), std::move(value));
    }
    static std::shared_ptr<PropertyWrapper> wrapperWithWordBreakingTitle(std::string title, std::string value)
    {
        auto row = wrapperWithTitle(std::move(title), std::move(value));
        row->setBreakWords(true);
        return row;
    }

    const std::string& propertyTitle() const { return propertyTitle_; }
    const std::string& propertyValue() const { return propertyValue_; }
    bool breakWords() const { return breakWords_; }
    void setBreakWords(bool breakWords) { breakWords_ = breakWords; }

private:
    std::string propertyTitle_;
    std::string propertyValue_;
    bool breakWords_ = false;
};
