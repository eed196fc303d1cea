#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace VelLox::Test {

// The user's answers to questions of one kind, queued by the test before the code under test asks, and
// the questions asked, in order. A question without a queued answer fails the test and gets `Answer{}`.
template <typename Question, typename Answer> class Script
{
public:
    void answer(Answer answer) { m_answers.push_back(std::move(answer)); }
    const std::vector<Question>& questions() const { return m_questions; }
    bool allAnswered() const { return m_answers.empty(); }

    Answer take(const Question& question, const std::string& description)
    {
        m_questions.push_back(question);
        if (m_answers.empty()) {
            ADD_FAILURE() << "unscripted " << description;
            return Answer{};
        }
        Answer next = std::move(m_answers.front());
        m_answers.pop_front();
        return next;
    }

private:
    std::deque<Answer> m_answers;
    std::vector<Question> m_questions;
};

} // namespace VelLox::Test
