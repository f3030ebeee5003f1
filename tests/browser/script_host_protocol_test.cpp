#include "platform/browser/script_host_protocol.h"

#include <gtest/gtest.h>

#include "fixtures/qt_printers.h"

namespace {

using script_host_protocol::decodeAnswer;
using script_host_protocol::decodeRequest;
using script_host_protocol::encodeAnswer;
using script_host_protocol::encodeRequest;

TEST(ScriptHostProtocol, RequestsAndAnswersArriveWhole) {
    const QList<script_runner::Source> sources = {
        {QString::fromUtf8("var myname='中央,\n湖南';"), "http://a/data.js"},
        {QString(), QString()},
        {QString("12\n34"), "x"},
    };
    const auto request = decodeRequest(encodeRequest(sources));
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->size(), sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        EXPECT_EQ((*request)[i].text, sources[i].text);
        EXPECT_EQ((*request)[i].name, sources[i].name);
    }

    script_runner::RunResult ok{true, {}, {{"myname", QByteArray("一,二")}, {"", "9\n"}}};
    const auto answer = decodeAnswer(encodeAnswer(ok));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->globals, ok.globals);

    // Bytes that are not UTF-8 arrive as the text they decode to, so that
    // equal texts have equal bytes (the catalogue's lists compare bytes).
    // A leading U+FEFF is a character like any other and stays.
    script_runner::RunResult broken{true,
                                    {},
                                    {{"myname", QByteArray("a\xff,a\xfe")},
                                     {"myurl",
                                      "\xef\xbb\xbf"
                                      "b\xff"}}};
    const auto mended = decodeAnswer(encodeAnswer(broken));
    ASSERT_TRUE(mended.has_value());
    EXPECT_EQ(mended->globals.value("myname"), QString::fromUtf8("a\uFFFD,a\uFFFD").toUtf8());
    EXPECT_EQ(mended->globals.value("myurl"), QByteArray("\xef\xbb\xbf"
                                                         "b\xef\xbf\xbd"));

    EXPECT_FALSE(answer->sharedNetwork);

    const auto failed = decodeAnswer(encodeAnswer({false, "uncaught exception: 5", {}, true}));
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(failed->error, "uncaught exception: 5");
    EXPECT_TRUE(failed->sharedNetwork) << "the helper's network travels with a failure too";
}

TEST(ScriptHostProtocol, GarbledOrCutAnswersAreRefused) {
    const QByteArray whole = encodeAnswer({true, {}, {{"myname", "a,b"}, {"myurl", "c,d"}}});
    QList<QByteArray> garbled = {
        "",
        "2\nok",                      // no network, no count
        "2\nok11\nown-network",       // no count
        "2\nok11\nown-network1\n5",   // more entries than given
        "2\nok2\nno1\n0",             // no such network
        "2\nno",                      // neither ok nor error
        "x\nok",                      // length not a number
        "99999999999999999999\nok",   // length too long to be real
        "2\nok11\nown-network2\n-1",  // count not a number
        whole + "1\nz",               // trailing bytes
    };
    for (qsizetype cut = 1; cut < whole.size(); ++cut) garbled.append(whole.left(cut));
    for (const QByteArray& bytes : garbled) {
        EXPECT_FALSE(decodeAnswer(bytes).has_value()) << bytes.toStdString();
    }
    EXPECT_FALSE(decodeRequest("1\n1").has_value());
    EXPECT_FALSE(decodeRequest(encodeRequest({{"a", "b"}}).chopped(1)).has_value());
}

}  // namespace
