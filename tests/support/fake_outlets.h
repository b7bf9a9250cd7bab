#pragma once

#include "model/outlets.h"

#include <QStringList>

#include <functional>

// Records every message (an error both as its value and as its text) and answers warnings from a queue (OK when the queue is empty,
// unless defaultAnswer says otherwise).
class FakeOutlets : public IMessageOutlets
{
public:
    void showError(const Error &error) override
    {
        errors.append(error.text());
        errorValues.append(error);
    }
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

    QStringList errors, warnings, informations, statusTexts; // errors: the texts of errorValues
    QList<Error> errorValues;
    QList<bool> answers;
    bool defaultAnswer = true;
    // Runs while a warning waits for its answer, as another program could meanwhile.
    std::function<void(const QString &)> whileAsking;
    QStringList saveQuestions;
    QList<SaveChoice> saveAnswers;
    SaveChoice defaultSaveAnswer = SaveChoice::Discard;
};
