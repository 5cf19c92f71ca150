// Reading, appending to and rewriting the text of config.ini.
#include "app/config_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"

namespace {

using config_text::parse;

// The background is optional because no such line (nullopt) and a line with nothing after the
// arrow (an empty string) are different results.
struct ParseCase {
    const char* what;
    std::string text;
    std::vector<std::string> names, paths;
    std::optional<std::string> background = std::nullopt;
};

// A book line begins with Add in the first column, is cut at ">" and then at "~", and loses its
// braces wherever they stand: Add>R{x}}~{{p}q gives Rx and pq. Double quotes are dropped from
// paths and backgrounds but stay in names.
TEST(ConfigParse, LineKindsAndBookRules) {
    // Just the line end is cut off, so blanks after the closing brace become part of the path. A
    // byte order mark hides the keyword behind it, so that line is ignored while the next still
    // gives book c. The mark's literal is split before Add because a hex escape takes in the hex
    // digits that follow, and A is one.
    const std::vector<ParseCase> cases = {
        {"default text", data, {}, {}, std::nullopt},
        {"braces", "Add>{Reader}~{C:\\Books\\reader.exe}", {"Reader"}, {"C:\\Books\\reader.exe"}},
        {"no braces", "Add>Reader~C:\\Books\\reader.exe", {"Reader"}, {"C:\\Books\\reader.exe"}},
        {"quotes: kept in name, dropped from path",
         "Add>{\"My\" Book}~{\"C:\\Program Files\\r.exe\"}",
         {"\"My\" Book"},
         {"C:\\Program Files\\r.exe"}},
        {"blanks after the closing brace stay",
         "Add>{R}~{C:\\r.exe}  \r\n",
         {"R"},
         {"C:\\r.exe  "}},
        {"blanks and tabs inside stay", "Add>{ R\t}~{\tp }", {" R\t"}, {"\tp "}},
        {"braces anywhere removed", "Add>R{x}}~{{p}q", {"Rx"}, {"pq"}},
        {"indented, lower case, tab: ignored",
         " Add>{a}~{b}\nadd>{a}~{b}\n\tAdd>{a}~{b}\n",
         {},
         {}},
        {"Add followed by more letters", "Add2>{R}~{p}", {"R"}, {"p"}},
        {"comments, SetSize, other lines",
         "# Add>{a}~{b}\n#SetBackground>x\nSetSize>3\nhello > ~\n\n",
         {},
         {},
         std::nullopt},
        {"same book twice", "Add>a~b\nAdd>c~d\nAdd>a~b\n", {"a", "c", "a"}, {"b", "d", "b"}},
        {"last background counts",
         "SetBackground>{one.png}\nSetBackground>{\"two.png\"}",
         {},
         {},
         "two.png"},
        {"background may hold ~",
         "SetBackground>C:\\PROGRA~1\\bg.png",
         {},
         {},
         "C:\\PROGRA~1\\bg.png"},
        {"empty background", "SetBackground>", {}, {}, ""},
        {"SetBackground with more letters", "SetBackgroundX>{p}", {}, {}, "p"},
        {"BOM belongs to the first line",
         "\xEF\xBB\xBF"
         "Add>{a}~{b}\r\nAdd>{c}~{d}\r\n",
         {"c"},
         {"d"}},
        {"BOM before a background", "\xEF\xBB\xBFSetBackground>x", {}, {}, std::nullopt},
        {"LF", "Add>a~b\nSetBackground>c\nAdd>d~e", {"a", "d"}, {"b", "e"}, "c"},
        {"CR LF", "Add>a~b\r\nSetBackground>c\r\nAdd>d~e\r\n", {"a", "d"}, {"b", "e"}, "c"},
        {"lone CR", "Add>a~b\rSetBackground>c\rAdd>d~e\r", {"a", "d"}, {"b", "e"}, "c"},
        {"Chinese names", "Add>{電子書}~{C:\\書\\讀.exe}", {"電子書"}, {"C:\\書\\讀.exe"}},
        {"empty file", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config_contents got = parse(c.text);
        EXPECT_EQ(got.names, c.names);
        EXPECT_EQ(got.paths, c.paths);
        EXPECT_EQ(got.background, c.background);
    }
}

TEST(ConfigParse, MalformedLinesFailNamingTheLine) {
    struct Case {
        std::string text;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {"# ok\nAddress: somewhere", "第 2 行"},
        {"Add>{a}>{b}~{c}", "第 1 行"},
        {"Add>{a}{b}", "\"~\""},
        {"Add>{a}~{C:\\PROGRA~1\\a.exe}", "PROGRA~1"},
        {"Add>", "第 1 行"},
        {"\r\n\r\nAdd", "第 3 行"},
        {"SetBackground", "\">\""},
        {"SetBackground>a>b", "\">\""},
        // Values are split at "~" only after every line passed the ">" rule.
        {"Add>no tilde\nAdd>a>b~c", "第 2 行"},
        {"Add>a~b\rAdd>no tilde", "第 2 行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            ADD_FAILURE() << "read did not fail";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(ConfigParse, LongBadLineIsShortenedInTheErrorText) {
    // This line passes the ">" rule and fails for want of a "~". To stay under the limit, the
    // message can quote no more than a part of its 100004 bytes.
    std::string line = "Add>" + std::string(100000, 'x');
    try {
        parse(line);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_LT(std::string(e.what()).size(), 400u);
    }
}

// CR LF is one line end, but LF CR is two, so "a\n\rb" has an empty line in the middle. has_end is
// false just for a last line left open, and a text that ends in a break gets no extra empty line.
TEST(ConfigText, SplitLinesKeepsWhetherALineEnded) {
    using L = config_text::line;
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, bool>> lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {{"a", false}}},
        {"a\n", {{"a", true}}},
        {"a\r\nb", {{"a", true}, {"b", false}}},
        {"a\rb\r", {{"a", true}, {"b", true}}},
        {"\n\r\n\r", {{"", true}, {"", true}, {"", true}}},
        {"a\r\rb", {{"a", true}, {"", true}, {"b", false}}},
        {"a\n\rb", {{"a", true}, {"", true}, {"b", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<L> got = config_text::split_lines(c.text);
        // The loop below indexes both lists, so differing lengths must stop the test here.
        ASSERT_EQ(got.size(), c.lines.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.lines[i].first);
            EXPECT_EQ(got[i].has_end, c.lines[i].second);
        }
    }
}

TEST(ConfigText, EveryLineEndBecomesCrLf) {
    // Breaks are recognised as in split_lines: "\n\r\r\n\r" reads as LF, CR, CR LF, CR and gives
    // four. An unfinished last line gets no break added.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"a", "a"},
        {"a\nb", "a\r\nb"}, {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb"}, {"\n\r\r\n\r", "\r\n\r\n\r\n\r\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(config_text::to_crlf(in), out) << in;
}

TEST(ConfigText, DefaultTextIsTwelveLinesEachEndedByCrLf) {
    std::string bytes = config_text::to_crlf(data);
    auto lines = config_text::split_lines(bytes);
    ASSERT_EQ(lines.size(), 12u);
    for (const auto& l : lines) EXPECT_TRUE(l.has_end);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(lines[0].text, "###Pagrovo專用設定檔###");
    EXPECT_EQ(lines[3].text, "");
    EXPECT_EQ(lines[11].text, "# " + std::string(38, '='));
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    size_t crlf = 0;
    // Twelve pairs for twelve ended lines mean that none of them ends in a lone CR or LF.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) crlf += bytes[i] == '\r' && bytes[i + 1] == '\n';
    EXPECT_EQ(crlf, 12u);
}

TEST(ConfigText, StrictUtf8) {
    struct Case {
        std::string text;
        bool valid;
        size_t line;
    };
    const std::vector<Case> cases = {
        {"plain ascii", true, 0},
        {"中文 書名", true, 0},
        {"\xEF\xBB\xBF"
         "bom",
         true, 0},
        {"\xF0\x9F\x93\x9A emoji", true, 0},
        {"\xFF", false, 1},
        {"a\r\nb\n\xC0\xAF", false, 3},  // overlong "/"
        {"a\r\xED\xA0\x80", false, 2},   // surrogate
        {"\xF4\x90\x80\x80", false, 1},  // past U+10FFFF
        {"ok\n\xE4\xB8", false, 2},      // cut short
        {"\x80", false, 1},              // lone continuation byte
        {"\xE0\x80\x80", false, 1},      // overlong three bytes
    };
    for (const auto& c : cases) {
        size_t line = 0;
        EXPECT_EQ(config_text::valid_utf8(c.text, &line), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_EQ(line, c.line) << c.text;
        }
    }
}

// Both ends are trimmed and blanks inside stay. Wide spaces must be matched as whole characters:
// the ideographic comma E3 80 81 shares two bytes with the ideographic space E3 80 80, so trimming
// byte by byte would damage it.
TEST(ConfigText, TrimRemovesWhiteSpaceOfEveryKind) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"   ", ""},
        {" \t a b \r\n", "a b"},
        {"\xE3\x80\x80"
         "書"
         "\xE3\x80\x80",
         "書"},                      // ideographic space
        {"\xC2\xA0x\xC2\xA0", "x"},  // no-break space
        {"\x0B\x0C"
         "x"
         "\x1C\x1F",
         "x"},
        {"書", "書"},
        {"x\xE3\x80\x81", "x\xE3\x80\x81"},  // ideographic comma is not white space
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(config_text::trim(in), out) << in;
}

TEST(ConfigText, AppendAddsOneLineBreakAndTheBookLine) {
    EXPECT_EQ(config_text::book_line("R", "C:\\r.exe"), "Add>{R}~{C:\\r.exe}");
    // append_book puts "\n" in front of the new line and nothing behind it. A text that already
    // ends in a break therefore gets an empty line before the book.
    EXPECT_EQ(config_text::append_book("a\r\n", "R", "p"), "a\r\n\nAdd>{R}~{p}");
    EXPECT_EQ(config_text::to_crlf(config_text::append_book("a\r\n", "R", "p")),
              "a\r\n\r\nAdd>{R}~{p}");
    // A second append goes straight onto the next line.
    std::string once = config_text::append_book("x", "a", "b");
    EXPECT_EQ(config_text::to_crlf(config_text::append_book(once, " ", "c")),
              "x\r\nAdd>{a}~{b}\r\nAdd>{ }~{c}");
    // What the append stores reads back as the same book.
    std::string text = config_text::append_book(data, "書 \"1\"", " C:\\a b\\r.exe ");
    // Blanks around the path and quotes in the name survive because parse removes neither. A
    // quoted path would come back changed, since parse drops its quotes.
    auto got = parse(config_text::to_crlf(text));
    EXPECT_EQ(got.names, std::vector<std::string>{"書 \"1\""});
    EXPECT_EQ(got.paths, std::vector<std::string>{" C:\\a b\\r.exe "});
}

// ">" and "~" separate the parts of a line and CR or LF ends it, so a value holding one of them
// could not be read back whole.
TEST(ConfigText, StorableRefusesWhatTheFileCannotHold) {
    for (std::string bad : {">", "a>b", "~", "PROGRA~1", "a\nb", "a\rb", "\n"})
        EXPECT_FALSE(config_text::storable(bad)) << bad;
    for (std::string good : {"", " ", "書", "{x}", "\"q\"", "[exit 3]", "$env(HOME)", "a\tb"})
        EXPECT_TRUE(config_text::storable(good)) << good;
}

// after is the text that remains, with CR LF line ends. removed holds the deleted lines with their
// blanks, but with "\n" for whatever break they had and nothing if they had none.
struct DeleteCase {
    const char* what;
    std::string text, name, path;
    std::string after;
    std::vector<std::string> removed;
};

// Unlike parse, delete_book trims a line before looking for Add, so an indented copy goes too. It
// then compares exactly, without the braces and without the quotes of the path. Because the line
// was trimmed, "p" matches a line with blanks at its end while "p  " does not. A line with a
// second "~" is kept instead of failing the call.
TEST(ConfigDelete, RemovesEveryLineOfTheBook) {
    const std::vector<DeleteCase> cases = {
        {"three copies",
         "Add>{R}~{p}\nAdd>{S}~{q}\nAdd>{R}~{p}\r\nx\rAdd>{R}~{p}\n",
         "R",
         "p",
         "Add>{S}~{q}\r\nx\r\n",
         {"Add>{R}~{p}\n", "Add>{R}~{p}\n", "Add>{R}~{p}\n"}},
        {"braces, none, quoted path",
         "Add>R~C:\\r.exe\nAdd>{R}~{C:\\r.exe}\nAdd>{R}~{\"C:\\r.exe\"}\n",
         "R",
         "C:\\r.exe",
         "",
         {"Add>R~C:\\r.exe\n", "Add>{R}~{C:\\r.exe}\n", "Add>{R}~{\"C:\\r.exe\"}\n"}},
        {"commented copy stays, indented copy goes",
         "#Add>{R}~{p}\n  Add>{R}~{p}\t\n",
         "R",
         "p",
         "#Add>{R}~{p}\r\n",
         {"  Add>{R}~{p}\t\n"}},
        {"blanks after the brace: the path as listed matches nothing",
         "Add>{R}~{p}  \n",
         "R",
         "p  ",
         "Add>{R}~{p}  \r\n",
         {}},
        {"...and the trimmed path matches", "Add>{R}~{p}  \n", "R", "p", "", {"Add>{R}~{p}  \n"}},
        {"no match: same lines, CR LF",
         "# c\n\nSetBackground>b\nAdd>{S}~{q}",
         "R",
         "p",
         "# c\r\n\r\nSetBackground>b\r\nAdd>{S}~{q}",
         {}},
        {"last line without a break",
         "a\r\n\r\nAdd>{R}~{p}",
         "R",
         "p",
         "a\r\n\r\n",
         {"Add>{R}~{p}"}},
        {"two ~ stays, the rest goes",
         "Add>{R}~{C:\\PROGRA~1\\r.exe}\nAdd>{R}~{p}\n",
         "R",
         "p",
         "Add>{R}~{C:\\PROGRA~1\\r.exe}\r\n",
         {"Add>{R}~{p}\n"}},
        {"letter case counts",
         "Add>{r}~{p}\nadd>{R}~{p}\nAdd>{R}~{P}\n",
         "R",
         "p",
         "Add>{r}~{p}\r\nadd>{R}~{p}\r\nAdd>{R}~{P}\r\n",
         {}},
        {"Add with more letters", "Address>{R}~{p}\n", "R", "p", "", {"Address>{R}~{p}\n"}},
        {"name keeps its quotes",
         "Add>{\"R\"}~{p}\nAdd>{R}~{p}\n",
         "\"R\"",
         "p",
         "Add>{R}~{p}\r\n",
         {"Add>{\"R\"}~{p}\n"}},
        {"empty file", "", "R", "p", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = config_text::delete_book(c.text, c.name, c.path);
        EXPECT_EQ(got.text, c.after);
        EXPECT_EQ(got.removed, c.removed);
    }
}

TEST(ConfigDelete, BookLineWithoutExactlyOneArrowFails) {
    for (std::string text : {"Add>{R}~{p}\nAddress book\n", "Add>{a}>{b}~{c}", "  Add", "Add>>"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(config_text::delete_book(text, "R", "p"), std::runtime_error);
    }
    // Lines skipped before the test never fail it.
    EXPECT_NO_THROW(config_text::delete_book("#Add\n add\nSetBackground>>\n", "R", "p"));
}

}  // namespace
