#pragma once

#include "timing/YesNoQuestion.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Answers questions from a script and records what each showing looked like. whileShown runs
// while a question is open, before it is answered (what else happens meanwhile, as the light
// barrier may).
class FakeYesNoQuestion : public YesNoQuestion {
public:
    struct Showing {
        std::string question;
        std::string yesCaption;
        std::string noCaption;
        Focus focus;
    };

    void setQuestion(const std::string& text) override { question = text; }
    void setButtonCaptions(const std::string& y, const std::string& n) override {
        yesCaption = y;
        noCaption = n;
    }
    void setActiveButton(Focus f) override { focus = f; }
    int showModal() override {
        shown.push_back({question, yesCaption, noCaption, focus});
        if (whileShown)
            whileShown();
        if (answers.empty())
            return kNo;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }

    std::string question = "?";
    std::string yesCaption = "Ja";
    std::string noCaption = "Nein";
    Focus focus = Focus::Keep;
    std::deque<int> answers;
    std::function<void()> whileShown;
    std::vector<Showing> shown;
};
