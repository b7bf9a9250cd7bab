#pragma once

#include "model/outlets.h"

#include <QStringList>

#include <functional>

// Records every message and answers warnings from a queue (OK when the queue is empty,
// unless defaultAnswer says otherwise).
class FakeOutlets : public IMessageOutlets
{
public:
    void showError(const QString &text) override { errors.append(text); }
    bool askWarning(const QString &text) override
    {
        warnings.append(text);
        if (whileAsking)
            whileAsking(text);
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    void showInformation(const QString &text) override { informations.append(text); }
    void setStatusText(const QString &text) override { statusTexts.append(text); }
    SaveChoice askSaveChanges(const QString &name) override
    {
        saveQuestions.append(QStringLiteral("Save changes to %1?").arg(name));
        return saveAnswers.isEmpty() ? defaultSaveAnswer : saveAnswers.takeFirst();
    }

    QString lastStatus() const { return statusTexts.isEmpty() ? QString() : statusTexts.last(); }

    QStringList errors, warnings, informations, statusTexts;
    QList<bool> answers;
    bool defaultAnswer = true;
    // Runs while a warning waits for its answer, as another program could meanwhile.
    std::function<void(const QString &)> whileAsking;
    QStringList saveQuestions;
    QList<SaveChoice> saveAnswers;
    SaveChoice defaultSaveAnswer = SaveChoice::Discard;
};
