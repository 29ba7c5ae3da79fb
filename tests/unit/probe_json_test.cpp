// The probe's JSON: the escaping of strings and the layout of objects.
#include "json_writer.h"
#include "probe_support.h"

namespace
{

using vormelind_probe::JsonWriter;
using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_test::StringSink;

struct EscapeCase {
    const char *pszName;
    // Ends at its first zero, so U+0000 cannot be a row here.
    const wchar_t *pszText;
    // Escaped twice in the source: four backslashes in the literal are the two that the JSON text
    // holds for one in the path. No surrounding quotes, as PutJsonChars writes only the
    // characters.
    const char *pszExpected;
};

// clang-format off
const EscapeCase kEscapeCases[] = {
    {"Plain",          L"C:/kit/Vormelind.dll",  "C:/kit/Vormelind.dll"},
    {"Empty",          L"",                      ""},
    {"Backslashes",    L"C:\\kit\\a.dll",        "C:\\\\kit\\\\a.dll"},
    {"Quotes",         L"a \"b\" 'c'",           "a \\\"b\\\" 'c'"},
    {"NamedControls",  L"a\nb\rc\td",            "a\\nb\\rc\\td"},
    {"OtherControls",  L"\x01\x1f\b\f",          "\\u0001\\u001f\\u0008\\u000c"},
    {"Delete",         L"\x7f",                  "\\u007f"},
    {"Printable",      L" ~",                    " ~"},
    {"Latin1",         L"caf\xe9",               "caf\\u00e9"},
    {"Cjk",            L"\x4e2d\x6587",          "\\u4e2d\\u6587"},
    {"HighSurrogates", L"\xd83d\xde00",          "\\ud83d\\ude00"},
    // Half a pair names no character: U+FFFD, which every reader takes.
    {"LoneHigh",       L"a\xd83d",               "a\\ufffd"},
    {"LoneLow",        L"\xde00z",               "\\ufffdz"},
    {"ReversedPair",   L"\xde00\xd83d",          "\\ufffd\\ufffd"},
    {"HighBeforePair", L"\xd83d\xd83d\xde00",    "\\ufffd\\ud83d\\ude00"},
    {"LastUnit",       L"\xffff",                "\\uffff"},
    // The edges of the surrogates: just outside they are characters, inside
    // halves that pair only high before low.
    {"BelowSurrogates", L"\xd7ff",              "\\ud7ff"},
    {"FirstHighAlone", L"\xd800",                "\\ufffd"},
    {"LastHighAlone",  L"\xdbff",                "\\ufffd"},
    {"FirstLowAlone",  L"\xdc00",                "\\ufffd"},
    {"LastLowAlone",   L"\xdfff",                "\\ufffd"},
    {"AboveSurrogates", L"\xe000",              "\\ue000"},
    {"FirstPair",      L"\xd800\xdc00",          "\\ud800\\udc00"},
    {"LastPair",       L"\xdbff\xdfff",          "\\udbff\\udfff"},
    {"HighBeforeE000", L"\xdbff\xe000",          "\\ufffd\\ue000"},
    {"D7ffBeforeLow",  L"\xd7ff\xdc00",          "\\ud7ff\\ufffd"},
};
// clang-format on

class JsonEscapeCase : public testing::TestWithParam<EscapeCase>
{
};

// Surrogates are judged by their neighbour: in "HighBeforePair" the first high half is followed by
// another high one and becomes U+FFFD, while the second still forms a pair with the low half after
// it.
TEST_P(JsonEscapeCase, WritesPlainAsciiEscapes)
{
    const EscapeCase &tc = GetParam();
    StringSink sink;
    vormelind_probe::PutJsonChars(sink, tc.pszText);
    EXPECT_EQ(tc.pszExpected, sink.text);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonEscapeCase, testing::ValuesIn(kEscapeCases), CaseName());

// System text goes through the system's code page; ASCII stays as it is
// and the same escapes apply.
TEST(JsonAnsi, EscapesSystemText)
{
    StringSink sink;
    // ASCII only, so the result does not hang on the code page of the machine that runs the test.
    vormelind_probe::PutJsonAnsiChars(sink, "error 193: \"bad\"\r\n\\");
    EXPECT_EQ("error 193: \\\"bad\\\"\\r\\n\\\\", sink.text);
}

// The calls never mention commas or indentation; the writer has to derive both from the nesting.
// After "inner" is closed, "path" must again get a comma and the outer depth.
TEST(JsonWriter, NestsWithTwoSpacesAndCommasBetweenMembers)
{
    StringSink sink;
    JsonWriter json(sink);
    json.BeginObject();
    // The largest 32-bit value, which would come out as -1 if it were printed as signed.
    json.Unsigned("n", 4294967295UL);
    json.BeginObject("inner");
    json.Signed("negative", -2147467259L);
    // The 7 must not appear here: the flag decides, not the value.
    json.UnsignedOrNull("missing", false, 7);
    json.UnsignedOrNull("present", true, 7);
    json.BeginObject("deeper");
    json.AnsiStringOrNull("none", nullptr);
    json.EndObject();
    json.EndObject();
    json.String("path", L"C:\\x");
    json.WideStringOrNull("no_path", nullptr);
    // Several pieces, system text and wide text mixed, form one value. The outer quotes come from
    // BeginString and EndString, and quotes inside a piece are escaped.
    json.BeginString("pieces");
    json.AnsiChars("a '");
    json.Chars(L"\"b\"");
    json.AnsiChars("'");
    json.EndString();
    json.EndObject();

    EXPECT_EQ("{\n"
              "  \"n\": 4294967295,\n"
              "  \"inner\": {\n"
              "    \"negative\": -2147467259,\n"
              "    \"missing\": null,\n"
              "    \"present\": 7,\n"
              "    \"deeper\": {\n"
              "      \"none\": null\n"
              "    }\n"
              "  },\n"
              "  \"path\": \"C:\\\\x\",\n"
              "  \"no_path\": null,\n"
              "  \"pieces\": \"a '\\\"b\\\"'\"\n"
              "}\n",
              sink.text);
}

} // namespace
