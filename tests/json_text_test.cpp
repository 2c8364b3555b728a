// The game's JSON entry point: the library's own verdicts, and a limit on nesting.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/json_text.h"

namespace {

using platform::JsonTextError;
using platform::parse_json_document;

// Wraps the number 1 in depth containers, so nested(2) gives [[1]] and nested(2, '{', '}') gives
// {"k":{"k":1}}. A brace needs a key after it for the text to stay valid JSON; any other opener is
// repeated as it is.
std::string nested(int depth, char open = '[', char close = ']') {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open == '{' ? std::string("{\"k\":") : std::string(1, open);
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(JsonText, ReadsWhatTheLibraryReadsAndRefusesWithItsMessage) {
    const char* texts[] = {R"({"a": [1, -2, 3.5, 18446744073709551615, true, null, "x\u00e9"], "b": {}})",
                           "  [] ", "{\"a\": ", "[1,]", "{} {}", "1e999", "\"\\x\"", "", "// no\n1", "[1] x"};
    // Texts the library accepts leave expected empty; for the others it holds the library's
    // message, which the game's parser must repeat word for word.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string expected;
        nlohmann::json parsed;
        try {
            parsed = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            expected = e.what();
        }
        try {
            EXPECT_EQ(parse_json_document(text), parsed);
            // Reached only when the game's parser did not throw, so a non-empty expected means the
            // library refused this text.
            EXPECT_EQ(expected, "") << "accepted what the library refuses";
        } catch (const JsonTextError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

TEST(JsonText, NestingPastTheLimitIsRefused) {
    struct Case {
        std::string text;
        int limit;
        bool refused;
    };
    // A limit of n lets n + 1 containers through, because the outermost one counts as level 0:
    // with limit 2, three brackets pass and four are refused.
    const Case cases[] = {
        {nested(3), 2, false}, {nested(4), 2, true}, {nested(3, '{', '}'), 2, false}, {nested(4, '{', '}'), 2, true},
        {"[[1], [2], [[3]]]", 2, false},  // siblings do not add up
        {nested(platform::kMaxJsonDepth + 1), platform::kMaxJsonDepth, false},
        {nested(platform::kMaxJsonDepth + 2), platform::kMaxJsonDepth, true},
    };
    for (const Case& c : cases) {
        // The deepest texts run to kMaxJsonDepth + 2 brackets, so the trace shows only their
        // start.
        SCOPED_TRACE(c.text.substr(0, 40));
        if (!c.refused) {
            EXPECT_NO_THROW(parse_json_document(c.text, c.limit));
            continue;
        }
        try {
            parse_json_document(c.text, c.limit);
            ADD_FAILURE() << "accepted";
        } catch (const JsonTextError& e) {
            EXPECT_EQ(std::string(e.what()), "nesting is deeper than " + std::to_string(c.limit) + " levels");
        }
    }
    // Refused at the first value too deep, before the rest of the text is looked at.
    EXPECT_THROW(parse_json_document(nested(10) + " garbage", 2), JsonTextError);
    // EXPECT_THROW swallows the exception, so a second call is needed to read which of the two
    // errors was reported.
    try {
        parse_json_document(nested(10) + " garbage", 2);
    } catch (const JsonTextError& e) {
        EXPECT_NE(std::string(e.what()).find("nesting"), std::string::npos) << e.what();
    }
}

}  // namespace
