#pragma once

#include <string>

// The shared modal yes/no dialog. It keeps its question, captions and focus between showings.
class YesNoQuestion {
public:
    static constexpr int kYes = 6;
    static constexpr int kNo = 2;
    enum class Focus { Keep, Yes, No };

    virtual ~YesNoQuestion() = default;
    virtual void setQuestion(const std::string& text) = 0;
    virtual void setButtonCaptions(const std::string& yes, const std::string& no) = 0;
    // Which button has the focus at the next showing; Keep leaves the one it had last.
    virtual void setActiveButton(Focus focus) = 0;
    virtual int showModal() = 0;
};
