/*
 * Loads an INI file into an ordered list of sections and entries, answers typed reads from it and
 * writes it back whole. Bytes are decoded to text, split into lines and stored as strings; numbers
 * are converted only when read or written. Typed writes go through writeString, which marks the
 * object as modified, and save does nothing without that mark. Reads fall back to the caller's
 * value when an entry is absent or its number cannot be read.
 */
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <charconv>
#include <stdexcept>

#include "platform/ini/NumberText.h"

namespace lm {

using namespace Qt::Literals::StringLiterals;

namespace {

QString decodeUtf16Le(const QByteArray& bytes, qsizetype start) {
  const qsizetype units = (bytes.size() - start) / 2;  // an odd last byte is dropped
  QString text(units, Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < units; ++i) {
    // The casts to unsigned matter: a plain char may be signed, and a byte of 0x80 or more would
    // then spread its sign bits over the combined unit.
    const auto low = uint8_t(bytes[start + 2 * i]);
    const auto high = uint8_t(bytes[start + 2 * i + 1]);
    out[i] = QChar(char16_t(low | (high << 8)));
  }
  return text;
}

// The files are written as UTF-16LE; a file written by hand is more likely
// UTF-8. UTF-8 text never holds a zero byte, while the ASCII section names
// of UTF-16LE text always do.
QString decodeSettingsText(const QByteArray& bytes) {
  const auto byteAt = [&](qsizetype i) { return uint8_t(bytes[i]); };
  // The byte-order marks are tested before the search for zero bytes, because they settle the
  // encoding and must be left out of the text.
  if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) return decodeUtf16Le(bytes, 2);
  if (bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF)
    return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  if (bytes.contains('\0')) return decodeUtf16Le(bytes, 0);
  return QString::fromUtf8(bytes);
}

QByteArray encodeUtf16Le(const QString& text) {
  QByteArray bytes;
  bytes.reserve(2 + text.size() * 2);
  bytes.append(char(0xFF));
  bytes.append(char(0xFE));
  for (QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  return bytes;
}

bool sameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

IniFile::IniFile(const QString& path) : path_(path) {
  QFile file(path);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("cannot read " + path.toStdString());
  // Parsing leaves modified_ false, so a file that is only read is not rewritten by save.
  parse(decodeSettingsText(bytes));
}

void IniFile::parse(const QString& text) {
  Section* current = nullptr;
  QString normalised = text;
  normalised.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
  for (const QString& raw : normalised.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      // This points into sections_, and adding a section may move the list's storage. That is
      // harmless here because the pointer is replaced at each header before it is used again. A
      // repeated header continues the earlier section.
      current = &sectionFor(line.mid(1, line.size() - 2).trimmed());
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    // Lines before the first section and lines that are no entry are dropped.
    if (!current || equals <= 0) continue;
    // Only the first equals sign divides the line, so "a=b=c" gives key "a" and value "b=c".
    // Repeated keys are all kept; lookups and writes use the first.
    current->entries.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
  }
}

IniFile::Section& IniFile::sectionFor(const QString& name) {
  for (Section& s : sections_)
    if (sameName(s.name, name)) return s;
  // The returned reference holds only until the next section is added.
  sections_.append({name, {}});
  return sections_.last();
}

const IniFile::Entry* IniFile::find(const QString& section, const QString& key) const {
  for (const Section& s : sections_) {
    if (!sameName(s.name, section)) continue;
    for (const Entry& e : s.entries)
      if (sameName(e.key, key)) return &e;
    // The search can stop here because sectionFor never stores two sections whose names differ
    // only in case.
    return nullptr;
  }
  return nullptr;
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
  return find(section, key) != nullptr;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const {
  const Entry* e = find(section, key);
  return e ? e->value : fallback;
}

int32_t IniFile::readInteger(const QString& section, const QString& key, int32_t fallback) const {
  const Entry* e = find(section, key);
  int32_t value = 0;
  // The fallback also covers an entry that exists but does not parse.
  return e && parseIntOrHex(e->value, value) ? value : fallback;
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const {
  // Any number other than 0 counts as true, so 2 reads as true.
  return readInteger(section, key, fallback ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double fallback) const {
  const Entry* e = find(section, key);
  double value = 0;
  return e && parseFloatEitherSeparator(e->value, value) ? value : fallback;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  // Set even when the new value equals the old one, so such a write still leads to a rewrite of
  // the file.
  modified_ = true;
  Section& s = sectionFor(section);
  for (Entry& e : s.entries) {
    if (sameName(e.key, key)) {
      e.value = value;
      return;
    }
  }
  s.entries.append({key, value});
}

void IniFile::writeInteger(const QString& section, const QString& key, int32_t value) {
  writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
  writeString(section, key, value ? u"1"_s : u"0"_s);
}

void IniFile::writeFloat(const QString& section, const QString& key, float value) {
  writeString(section, key, floatToText(value));
}

QString IniFile::text() const {
  QString out;
  for (const Section& s : sections_) {
    out += u'[' + s.name + u"]\r\n"_s;
    for (const Entry& e : s.entries) out += e.key + u'=' + e.value + u"\r\n"_s;
    out += u"\r\n"_s;
  }
  return out;
}

void IniFile::save() {
  if (!modified_) return;
  QSaveFile file(path_);
  // With the fallback off, opening fails where no temporary file can be made, instead of
  // overwriting the old file in place.
  file.setDirectWriteFallback(false);
  const QByteArray bytes = encodeUtf16Le(text());
  // The order counts: commit, which puts the new file in place of the old, is reached only after a
  // complete write.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("cannot write " + path_.toStdString() + ": " +
                             file.errorString().toStdString());
  // Cleared only after a successful commit, so a save that threw can be tried again.
  modified_ = false;
}

QString floatToText(float value) {
  char buffer[64];
  // The float overload is what keeps the text short: 0.1f gives "0.1", while widened to double it
  // would give "0.10000000149011612". No terminator is written, so the length comes from the
  // returned pointer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

}  // namespace lm
