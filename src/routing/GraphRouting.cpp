// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphRouting.h"

#include "Router.h"
#include "config/IniDoc.h"

#include <QHash>
#include <algorithm>

namespace {

const QByteArray AudioSection = "[audio]";
const QByteArray MidiSection = "[midi]";

// Works on the UTF-8 bytes: those from 0x80 up pass unchanged, so accented letters stay readable
// in the file. A tab becomes \x09, and the name " in" becomes \x20in.
QByteArray Escape(const QString& Name) {
    const QByteArray u = Name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < u.size(); ++i) {
        const auto c = static_cast<unsigned char>(u[i]);
        // Reading trims the blanks at either end and takes "#" and "[" first on a line for a
        // comment or a section.
        const bool lead = i == 0 && (c == ' ' || c == '#' || c == '[');
        const bool last = i + 1 == u.size() && c == ' ';
        if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c == 0x7F || lead || last)
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The reverse of Escape. Bytes are gathered first and decoded as UTF-8 at the end, because one
// character may be spread over several bytes. A backslash that starts no known escape is kept as
// it is.
QString Unescape(const QByteArray& Text) {
    QByteArray out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\\' || i + 1 >= Text.size()) {
            out += Text[i];
            continue;
        }
        if (Text[i + 1] == '\\') {
            out += '\\';
            // Stepping over the second backslash keeps it from starting an escape of its own:
            // \\x41 reads as a backslash followed by x41, not as a backslash and "A".
            ++i;
        } else if (Text[i + 1] == 'x' && i + 3 < Text.size()) {
            bool ok = false;
            const int v = Text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += static_cast<char>(v);
                // Three here and one from the loop pass the four characters of \xHH.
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

QByteArray WithoutBom(const QByteArray& Bytes) {
    return Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.mid(3) : Bytes;
}

bool Meaningless(const QByteArray& Trimmed) {
    // A line of nothing visible (a byte-order mark in mid-file) is as good as blank.
    return Trimmed.isEmpty() || Trimmed.startsWith('#') ||
           std::ranges::all_of(QString::fromUtf8(Trimmed),
                               [](QChar C) { return C.isSpace() || C.category() == QChar::Other_Format; });
}

// Every port of the graph is named "client:port".
bool PortName(const QString& Name) {
    // The first colon counts and needs text on both sides: "a:b" and "a:b:c" pass, ":b" and "a:"
    // do not.
    const qsizetype colon = Name.indexOf(QLatin1Char(':'));
    return colon > 0 && colon + 1 < Name.size();
}

} // namespace

TGraphRouting::TForm TGraphRouting::FormOf(const QByteArray& Bytes) {
    const QByteArray b = WithoutBom(Bytes);
    // The order of the tests decides. The title line settles it at once, the INI section comes
    // next, and after that one line with any meaning makes it a graph file, so a file written by
    // hand needs no title.
    if (b.startsWith(Magic)) return fmGraph;
    // Read as the emulated device's reader reads it, whatever its encoding.
    TIniDocument ini;
    ini.LoadFromBytes(Bytes);
    if (ini.SectionExists(TRouter::RoutingSection)) return fmSlots;
    for (const QByteArray& line : b.split('\n'))
        if (!Meaningless(line.trimmed())) return fmGraph;
    return fmNone;
}

TGraphRouting TGraphRouting::Parse(const QByteArray& Bytes, QString* Refusal) {
    TGraphRouting r;
    bool known = true, midi = false;
    // Whether indented lines have an input above them: none right after a section.
    bool input = false;
    int n = 0;
    // Returns whether Parse must stop. Without Refusal it does nothing and reading goes on; with
    // it, the message is set and the inputs read so far are dropped, so no half-read routing gets
    // out.
    const auto refused = [&](const QString& Why) {
        if (!Refusal) return false;
        *Refusal = QStringLiteral("line %1: %2").arg(n).arg(Why);
        r.Inputs.clear();
        return true;
    };
    for (const QByteArray& line : WithoutBom(Bytes).split('\n')) {
        // Blank and comment lines count too, so the number in a refusal is the one an editor
        // shows.
        ++n;
        const QByteArray t = line.trimmed();
        if (Meaningless(t)) continue;
        const QString text = QString::fromUtf8(t);
        if (t.startsWith('[')) {
            // "[ MIDI ]" is brought to "[midi]" before comparing. A line without the closing
            // bracket stays as it is and so matches neither section.
            const QByteArray name =
                t.endsWith(']') ? '[' + t.mid(1, t.size() - 2).trimmed().toLower() + ']' : t;
            midi = name == MidiSection;
            known = midi || name == AudioSection;
            input = false;
            if (!known &&
                refused(QStringLiteral("unknown section \"%1\" (the sections are %2 and %3)")
                            .arg(text, QString::fromLatin1(AudioSection), QString::fromLatin1(MidiSection))))
                return r;
            continue;
        }
        if (!known) continue;
        // The line was trimmed before this, so a blank written as \x20 at either end of a name
        // survives.
        const QString name = Unescape(t);
        if (Refusal && !PortName(name)) {
            refused(QStringLiteral("\"%1\" is no port name (client:port)").arg(text));
            return r;
        }
        // The untrimmed line tells an input from a source. It has a first character, since empty
        // lines were passed over above.
        if (line.front() != ' ' && line.front() != '\t') {
            r.Inputs.push_back({name, {}, midi});
            input = true;
        } else if (input) {
            r.Inputs.back().Sources << name;
        } else if (refused(QStringLiteral("\"%1\" is indented, but no input comes before it").arg(text))) {
            return r;
        }
    }
    return r;
}

QByteArray TGraphRouting::Text() const {
    QByteArray out = Magic + "\n";
    for (const bool midi : {false, true}) {
        const TGraphRouting part = OfType(midi);
        // The audio section is written even when empty, the MIDI section just when it has inputs.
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

// A replaced input keeps its place in the list and new ones go to the end, so merging a few inputs
// leaves the rest of a saved file in its old order. The whole entry is taken over, sources and
// type, not joined with the old one.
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
