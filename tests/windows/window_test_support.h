#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "fixtures/http_test_server.h"

class QComboBox;

// A catalogue served on 127.0.0.1 at the catalogue path, a program folder in
// a temporary directory, and the shared lists reset: what each window test
// starts from. The catalogue host setting points at the server. tv.dat lives
// apart from the program, as for an installed program; no writer may touch the
// program folder's own tv.dat, which it holds only when a test puts one there.
class CatalogueStation {
public:
    CatalogueStation();
    ~CatalogueStation();

    // Serves a catalogue script, encoded as GB2312 as the maker publishes it.
    // The answer names no charset, so the catalogue page's own charset decides.
    void serveCatalogue(const QStringList& names, const QStringList& urls);
    void serveScript(const QByteArray& gb2312Script);
    void serveNotFound();
    void hang();

    void writeTvDat(const QByteArray& bytes);
    // A tv.dat that came with the program, in its folder that saves do not go to.
    void putTvDatBesideTheProgram(const QByteArray& bytes);
    QString tvDatPath() const;
    // The file's bytes; nothing when there is no file to read.
    std::optional<QByteArray> tvDatBytes() const;
    QString appDir() const;

    HttpTestServer& server() { return server_; }

private:
    HttpTestServer server_;
    QTemporaryDir programDir_, dataDir_;
    std::optional<QByteArray> besideTheProgram_;
};

QByteArray gb2312(const QString& text);

// The entries of a drop-down list, top to bottom.
QStringList comboEntries(const QComboBox& combo);
