#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// How a fetched script's bytes become text, as a browser decides it.
namespace text_decoding {

// The charset parameter of an HTTP Content-Type value ("" when none).
QString charsetOfContentType(const QByteArray& contentType);

// True for the labels a browser decodes as GBK/GB18030 (gb2312, gbk, x-gbk,
// cp936, ...), compared without case and surrounding blanks.
bool isChineseLabel(const QString& label);

struct Decoded {
    std::optional<QString> text;  // nothing when no decoder could be made
    QString error;
};

// The HTTP charset wins over the script element's charset attribute; a UTF-8
// byte order mark wins over both. Chinese labels decode as GB18030, which reads
// GB2312 and GBK text too; every other label decodes as UTF-8.
Decoded decodeScript(const QByteArray& bytes, const QString& httpCharset,
                     const QString& elementCharset);

}  // namespace text_decoding
