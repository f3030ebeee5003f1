#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QStringEncoder>

#include "startup/module1.h"
#include "startup/rules/settings.h"
#include "startup/rules/startup_rules.h"

namespace {
const QString kPath = QString::fromLatin1(Settings::kCataloguePath);

std::optional<QByteArray> bytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}
}  // namespace

QByteArray gb2312(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

CatalogueStation::CatalogueStation() {
    qputenv("QUORVANE_CATALOGUE_HOST",
            QByteArray("127.0.0.1:") + QByteArray::number(server_.port()));
    Module1::AppDir = appDirFrom(programDir_.path());
    Module1::DataDir = appDirFrom(dataDir_.path());
    Module1::ChannelNames = ChannelList();
    Module1::ChannelUrls = ChannelList();
}

CatalogueStation::~CatalogueStation() {
    qunsetenv("QUORVANE_CATALOGUE_HOST");
    EXPECT_EQ(bytesOf(subscriptionFilePath(Module1::AppDir)), besideTheProgram_)
        << "a tv.dat was written into the program folder";
}

void CatalogueStation::putTvDatBesideTheProgram(const QByteArray& bytes) {
    QFile f(subscriptionFilePath(Module1::AppDir));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size())
        besideTheProgram_ = bytes;
}

void CatalogueStation::serveCatalogue(const QStringList& names, const QStringList& urls) {
    serveScript(gb2312(QStringLiteral("var myname=\"%1\";\nvar myurl=\"%2\";\n")
                           .arg(names.join(','), urls.join(','))));
}

void CatalogueStation::serveScript(const QByteArray& script) {
    server_.respond(kPath, 200, {{"Content-Type", "application/javascript"}}, script);
}

void CatalogueStation::serveNotFound() { server_.respond(kPath, 404, {}, "not here"); }

void CatalogueStation::hang() { server_.hang(kPath); }

void CatalogueStation::writeTvDat(const QByteArray& bytes) {
    QFile f(tvDatPath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QString CatalogueStation::tvDatPath() const { return subscriptionFilePath(Module1::DataDir); }

std::optional<QByteArray> CatalogueStation::tvDatBytes() const { return bytesOf(tvDatPath()); }

QString CatalogueStation::appDir() const { return Module1::AppDir; }

QStringList comboEntries(const QComboBox& combo) {
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i) entries << combo.itemText(i);
    return entries;
}
