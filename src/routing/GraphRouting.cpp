// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphRouting.h"

#include <QHash>

namespace {

const QByteArray AudioSection = "[audio]";
const QByteArray MidiSection = "[midi]";

QByteArray Escape(const QString& Name) {
    const QByteArray u = Name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < u.size(); ++i) {
        const auto c = static_cast<unsigned char>(u[i]);
        const bool lead = i == 0 && (c == ' ' || c == '#' || c == '[');
        if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c == 0x7F || lead)
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            out += static_cast<char>(c);
    }
    return out;
}

QString Unescape(const QByteArray& Text) {
    QByteArray out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\\' || i + 1 >= Text.size()) {
            out += Text[i];
            continue;
        }
        if (Text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (Text[i + 1] == 'x' && i + 3 < Text.size()) {
            bool ok = false;
            const int v = Text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += static_cast<char>(v);
                i += 3;
            } else {
                out += Text[i];
            }
        } else {
            out += Text[i];
        }
    }
    return QString::fromUtf8(out);
}

} // namespace

bool TGraphRouting::Recognise(const QByteArray& Bytes) {
    QByteArray b = Bytes;
    if (b.startsWith("\xEF\xBB\xBF")) b = b.mid(3);
    return b.startsWith(Magic);
}

TGraphRouting TGraphRouting::Parse(const QByteArray& Bytes) {
    TGraphRouting r;
    bool known = false, midi = false;
    for (QByteArray line : Bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            midi = line.trimmed() == MidiSection;
            known = midi || line.trimmed() == AudioSection;
            continue;
        }
        if (!known) continue;
        if (line.front() == ' ' || line.front() == '\t') {
            // Sources under an input that did not parse belong to nothing.
            if (!r.Inputs.empty()) r.Inputs.back().Sources << Unescape(line.trimmed());
            continue;
        }
        r.Inputs.push_back({Unescape(line), {}, midi});
    }
    return r;
}

QByteArray TGraphRouting::Text() const {
    QByteArray out = Magic + "\n";
    for (const bool midi : {false, true}) {
        const TGraphRouting part = OfType(midi);
        if (midi && part.Inputs.empty()) break;
        out += (midi ? MidiSection : AudioSection) + "\n";
        for (const TInput& in : part.Inputs) {
            out += Escape(in.Name) + '\n';
            for (const QString& s : in.Sources)
                out += '\t' + Escape(s) + '\n';
        }
    }
    return out;
}

TGraphRouting TGraphRouting::OfType(bool bMidi) const {
    TGraphRouting out;
    for (const TInput& in : Inputs)
        if (in.bMidi == bMidi) out.Inputs.push_back(in);
    return out;
}

void TGraphRouting::Merge(const TGraphRouting& Newer) {
    QHash<QString, size_t> at;
    for (size_t i = 0; i < Inputs.size(); ++i)
        at.insert(Inputs[i].Name, i);
    for (const TInput& in : Newer.Inputs) {
        if (const auto it = at.constFind(in.Name); it != at.constEnd())
            Inputs[*it] = in;
        else
            Inputs.push_back(in);
    }
}
