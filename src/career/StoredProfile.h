#pragma once

#include "career/CareerRecord.h"
#include "engine/Profile.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The career kept in profile.json: read once when made, written whole and atomically after
// every change. A file that can't be read (damaged, not a regular file, too large) is moved
// aside (never written over) and a fresh career starts; a failed save keeps everything in
// memory and says so in `problem`.
class StoredProfile : public Profile
{
    Q_OBJECT
public:
    // `now` stamps shifts and mission attempts (whole seconds, UTC); default: the clock.
    explicit StoredProfile(const QString &filePath, std::function<QDateTime()> now = {}, QObject *parent = nullptr);

    static constexpr qsizetype recentLimit = 30;
    static constexpr int nameLimit = 40;
    // A longer breakdown isn't kept with the shift (the file is rewritten on every keystroke).
    static constexpr qsizetype breakdownLimit = 64 * 1024;
    // Thirty shifts at the breakdown limit and the missions fit many times over; a larger file
    // is no career of ours and isn't read.
    static constexpr qint64 fileLimit = 16 * 1024 * 1024;

    const CareerRecord &data() const { return m_data; }
    std::optional<QString> problem() const { return m_problem; }
    QString filePath() const { return m_path; }
    // The copy of an unreadable profile moved aside (by this start or an earlier one, the
    // newest), empty when there is none; and the sentence that tells the player where it lies.
    QString setAside() const { return m_setAside; }
    QString setAsideNotice() const;

    void recordShift(const QString &breakdownJson, const std::optional<QString> &missionId, double seconds) override;
    QList<Shift> recentShifts() const override { return m_data.recent; }
    void markSent(const QSet<QUuid> &ids) override;
    MissionRecord missionRecord(const QString &missionId) const override;
    void recordMission(const MissionStatus &status) override;

    // Keeps the first 40 user-perceived characters, and saves.
    void rename(const QString &name);
    // A fresh career under the same name.
    void reset();
    void save();

    // The first `limit` grapheme clusters of `text`.
    static QString firstCharacters(const QString &text, int limit);

signals:
    void problemChanged();

private:
    void load();
    void findSetAside();
    void setProblem(const std::optional<QString> &problem);
    QDateTime now() const;

    QString m_path;
    std::function<QDateTime()> m_now;
    CareerRecord m_data;
    std::optional<QString> m_problem;
    QString m_setAside;
    // An unreadable file that couldn't be moved aside: saving would destroy it.
    bool m_unreadableInTheWay = false;
};
