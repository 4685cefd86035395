/*
 * Checks Cli::NearestWord against a fixed list of command names. A mistyped word should give the
 * single command it was meant to be. A word far from every command, a prefix shared by several
 * commands, an empty word or an empty list should give an empty string.
 */
#include <gtest/gtest.h>

#include "cli/CliSupport.h"

namespace {

const QStringList kCommands{"list",   "show",   "new",           "delete", "run",
                            "export", "import", "import-legacy", "demo",   "help"};

}  // namespace

TEST(NearestWord, TypingSlipsNameTheCommandTheyWereMeantToBe) {
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("lsit"), kCommands), QStringLiteral("list"));  // a swap
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("LIST"), kCommands), QStringLiteral("list"));  // letter case
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("exprot"), kCommands), QStringLiteral("export"));
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("delte"), kCommands), QStringLiteral("delete"));
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("improt-legacy"), kCommands), QStringLiteral("import-legacy"));
    // "import-leg" begins only import-legacy, so a prefix that fits one command is enough to name
    // it.
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("import-leg"), kCommands), QStringLiteral("import-legacy"));
}

TEST(NearestWord, WordsNearNoCommandOrNearSeveralGetNoSuggestion) {
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("frobnicate"), kCommands), QString());
    // Two edits in a short word are another word, not a slip ("now" is not "new" plus "show").
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("xyz"), kCommands), QString());
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("rm"), kCommands), QString());
    // "imp" begins two commands.
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("imp"), kCommands), QString());
    EXPECT_EQ(Cli::NearestWord(QString(), kCommands), QString());
    // An empty command list gives an empty result, even for a word that is an exact command name.
    EXPECT_EQ(Cli::NearestWord(QStringLiteral("list"), {}), QString());
}
