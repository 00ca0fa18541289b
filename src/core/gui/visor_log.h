#pragma once
// Read-only viewer of the log file; "Fechar Log" closes only this window.
// It shows the end of the log, one row per line, made lazily from the bytes
// read: a log of any size opens at once.
#include "principal.h"

#include <QAbstractListModel>
#include <QWidget>
#include <vector>

class QListView;

class LinhasLog : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // Reads the last `limite` bytes of the log from a line start; when
    // earlier lines are left out, the first row says where they are.
    void carrega(const QString& caminho, qint64 limite);
    int rowCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& i, int papel = Qt::DisplayRole) const override;
    QString linha(int i) const;
    int maiorLinha() const { return maior_; }  // in bytes

private:
    QString cabecalho_;
    QByteArray dados_;
    struct Trecho {
        qsizetype inicio, fim;  // the line's bytes, without its line end
    };
    std::vector<Trecho> trechos_;
    int maior_ = 0;
};

class VisorLogJanela : public QWidget, public VisorLog {
    Q_OBJECT
public:
    explicit VisorLogJanela(QWidget* parent = nullptr);
    void abre(const QString& caminho) override;
    void fecha() override;
    // Bytes read from the end of the log; earlier lines stay in the file.
    static constexpr qint64 LimitePadrao = 2 * 1024 * 1024;
    void defineLimite(qint64 bytes) { limite_ = bytes; }
    const LinhasLog& linhas() const { return *modelo_; }

signals:
    // Closed by the operator here (Esc, the window's close button), not by fecha().
    void fechada();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void recarrega();
    QString caminho_;
    qint64 limite_ = LimitePadrao;
    LinhasLog* modelo_;
    QListView* vista_;
};
