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
// A chosen set of one channel that no reader or writer may touch.
constexpr const char* kStrayTvDat = "-1 \r\n 2 \r\n";
}

QByteArray gb2312(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

CatalogueStation::CatalogueStation() {
    qputenv("QUORVANE_CATALOGUE_HOST",
            QByteArray("127.0.0.1:") + QByteArray::number(server_.port()));
    Module1::AppDir = appDirFrom(programDir_.path());
    Module1::DataDir = appDirFrom(dataDir_.path());
    QFile stray(subscriptionFilePath(Module1::AppDir));
    EXPECT_TRUE(stray.open(QIODevice::WriteOnly) && stray.write(kStrayTvDat) > 0);
    Module1::ChannelNames = ChannelList();
    Module1::ChannelUrls = ChannelList();
}

CatalogueStation::~CatalogueStation() {
    qunsetenv("QUORVANE_CATALOGUE_HOST");
    QFile stray(subscriptionFilePath(Module1::AppDir));
    EXPECT_TRUE(stray.open(QIODevice::ReadOnly));
    EXPECT_EQ(stray.readAll(), kStrayTvDat) << "the program folder's tv.dat was written";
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

std::optional<QByteArray> CatalogueStation::tvDatBytes() const {
    QFile f(tvDatPath());
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

QString CatalogueStation::appDir() const { return Module1::AppDir; }

QStringList comboEntries(const QComboBox& combo) {
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i) entries << combo.itemText(i);
    return entries;
}
