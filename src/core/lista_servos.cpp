/*
 * Keeps the servo entries as parallel arrays, names, the bytes each line had in the file, and
 * selection flags, which the mutators keep at the same length, along with the current entry. Every
 * change that alters names or selection emits mudou, except defineAtual. Lines loaded from the
 * file keep their original bytes and are written back unchanged; only entries that are added or
 * renamed are encoded again as UTF-8. grava writes the byte order mark first, if the file had one,
 * then every line's bytes.
 */
#include "core/lista_servos.h"

#include "core/arquivos.h"

#include <QFile>

// A file that cannot be opened returns false and leaves the list as it was. defineNomes fills
// brutos_ with UTF-8 copies of the names, so the raw lines must be stored after it.
bool ListaServos::carrega(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const Arquivos::Linhas arquivo = Arquivos::leLinhas(f.readAll());
    QStringList nomes;
    for (const QByteArray& l : arquivo.linhas)
        nomes << Arquivos::textoDaLinha(l);
    defineNomes(nomes);
    brutos_ = arquivo.linhas;
    marca_ = arquivo.marca;
    return true;
}

bool ListaServos::grava(const QString& caminho) const {
    return Arquivos::gravaAtomico(caminho, Arquivos::juntaLinhas({marca_, brutos_}));
}

// Out-of-range entries and changes that alter nothing return without emitting mudou.
void ListaServos::defineSelecionado(int i, bool s) {
    if (i < 0 || i >= sel_.size() || sel_[i] == s)
        return;
    sel_[i] = s;
    emit mudou();
}

void ListaServos::limpaSelecao() {
    sel_.fill(false);
    emit mudou();
}

// The given flags are resized to the list's length: extra flags are dropped and missing ones are
// false. An out-of-range atual becomes -1.
void ListaServos::defineSelecao(const QVector<bool>& sel, int atual) {
    sel_ = sel;
    sel_.resize(nomes_.size());
    atual_ = (atual >= 0 && atual < nomes_.size()) ? atual : -1;
    emit mudou();
}

// Changes only the focus and emits no mudou.
void ListaServos::defineAtual(int i) {
    atual_ = (i >= 0 && i < nomes_.size()) ? i : -1;
}

bool ListaServos::tornaAtual(int i) {
    if (i < 0 || i >= nomes_.size())
        return false;
    sel_.fill(false);
    sel_[i] = true;
    atual_ = i;
    emit mudou();
    return true;
}

void ListaServos::defineNomes(const QStringList& nomes) {
    nomes_ = nomes;
    brutos_.clear();
    for (const QString& n : nomes_)
        brutos_ << n.toUtf8();
    sel_ = QVector<bool>(nomes_.size(), false);
    atual_ = -1;
    emit mudou();
}

void ListaServos::acrescenta(const QString& nome) {
    nomes_ << nome;
    brutos_ << nome.toUtf8();
    sel_ << false;
    emit mudou();
}

// The entries after i move down one address. The current entry is clamped to the new last entry,
// or set to -1 when the list becomes empty.
void ListaServos::remove(int i) {
    if (i < 0 || i >= nomes_.size())
        return;
    nomes_.removeAt(i);
    brutos_.removeAt(i);
    sel_.removeAt(i);
    if (atual_ >= nomes_.size())
        atual_ = nomes_.size() - 1;
    emit mudou();
}

// Entry 0 (broadcast) and out-of-range entries are ignored. For example, with [bc, A, "", "", B],
// libera(4) walks fim back from 4 to 2 and removes entries 2 to 4, leaving [bc, A].
void ListaServos::libera(int i) {
    if (i <= 0 || i >= nomes_.size())
        return;
    if (i < nomes_.size() - 1) {
        nomes_[i].clear();
        brutos_[i].clear();
        sel_[i] = false;
        emit mudou();
        return;
    }
    int fim = i;
    while (fim - 1 > 0 && livre(fim - 1))
        --fim;
    while (nomes_.size() > fim) {
        nomes_.removeLast();
        brutos_.removeLast();
        sel_.removeLast();
    }
    if (atual_ >= nomes_.size())
        atual_ = nomes_.size() - 1;
    emit mudou();
}

// Restores names and bytes together. The selection flags are only resized to match, not restored.
void ListaServos::restaura(const Entradas& e) {
    nomes_ = e.nomes;
    brutos_ = e.brutos;
    sel_.resize(nomes_.size());
    emit mudou();
}

// A renamed entry gets new UTF-8 bytes, which replace the original file bytes for that line.
void ListaServos::renomeia(int i, const QString& nome) {
    if (i < 0 || i >= nomes_.size())
        return;
    if (nomes_[i] == nome)
        return;  // as it was: its bytes stay
    nomes_[i] = nome;
    brutos_[i] = nome.toUtf8();
    emit mudou();
}
