// A whole INI file held in memory, written as UTF-16LE text with a
// byte-order mark; read as UTF-16LE, or as UTF-8 (with or without its
// mark) when a person wrote it with an editor. Sections and keys are found without regard to letter
// case; unknown sections and keys survive a rewrite, comment and blank
// lines do not.
#pragma once

#include <QList>
#include <QString>

namespace lm {

class IniFile {
 public:
  // Loads the file. A missing file gives an empty set of sections; a file
  // that exists but cannot be read throws std::runtime_error.
  explicit IniFile(const QString& path);

  const QString& path() const { return path_; }

  QString readString(const QString& section, const QString& key, const QString& fallback) const;
  // Decimal, or hexadecimal after "0x"; anything else gives the fallback.
  int32_t readInteger(const QString& section, const QString& key, int32_t fallback) const;
  bool readBool(const QString& section, const QString& key, bool fallback) const;
  // '.' or ',' as the decimal separator.
  double readFloat(const QString& section, const QString& key, double fallback) const;

  void writeString(const QString& section, const QString& key, const QString& value);
  void writeInteger(const QString& section, const QString& key, int32_t value);
  void writeBool(const QString& section, const QString& key, bool value);
  void writeFloat(const QString& section, const QString& key, float value);

  bool hasKey(const QString& section, const QString& key) const;
  bool modified() const { return modified_; }

  // Writes the file when something was written since loading: to a
  // temporary file beside it, renamed over the old one. Throws
  // std::runtime_error when that fails; the old file is then untouched.
  void save();

  // The text as save() writes it, without the byte-order mark.
  QString text() const;

 private:
  struct Entry {
    QString key;
    QString value;
  };
  struct Section {
    QString name;
    QList<Entry> entries;
  };

  void parse(const QString& text);
  const Entry* find(const QString& section, const QString& key) const;
  Section& sectionFor(const QString& name);

  QString path_;
  QList<Section> sections_;
  bool modified_ = false;
};

// Text of a float as the settings files keep it: the shortest form that
// reads back to the same single-precision value, with '.'.
QString floatToText(float value);

}  // namespace lm
