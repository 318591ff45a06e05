// The console's tab completion: what each prefix is offered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"

namespace {

using Words = std::vector<std::string>;

// Runs consoleCompletions on a table of prefixes against fixed command and keyword lists, and
// compares the offered words as a whole, order included. The expected offers keep the order of the
// input lists, and "kor." comes after the keywords.
TEST(ConsoleCompletion, OffersCommandNamesAfterKorAndKeywordsElsewhere) {
    const Words commands = {"createBox", "moveTo", "objects", "echo", "create"};
    // Because "print" stands before "pass" here, the row for "p" would fail if the offers came
    // back sorted.
    const Words keywords = {"and", "as", "assert", "print", "pass", "while"};
    const struct Row {
        const char* text;
        Words expected;
    } rows[] = {
        {"kor.", {"kor.createBox", "kor.moveTo", "kor.objects", "kor.echo", "kor.create"}},
        {"kor.cr", {"kor.createBox", "kor.create"}},
        {"kor.createBox", {"kor.createBox"}},
        {"kor.x", {}},
        // Keywords do not follow "kor.", commands do not stand alone.
        {"kor.pr", {}},
        {"cre", {}},
        {"a", {"and", "as", "assert"}},
        {"as", {"as", "assert"}},
        {"p", {"print", "pass"}},
        {"k", {"kor."}},
        {"kor", {"kor."}},
        {"", {"and", "as", "assert", "print", "pass", "while", "kor."}},
        {"whilex", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(consoleCompletions(row.text, commands, keywords), row.expected) << row.text;
}

}  // namespace
