#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class KivPropertiesImage;
class UndoManager;

// Undo steps that carry a record: the action name of a step is the compact JSON
// text {"title", "undoDetails", "redoDetails", "auxData"}; the details are the
// document's layer selection before and after the change, the auxiliary data
// lets a command recognise and merge a repeated step.
//
// A command brackets its registrations with prepareToUndo() and
// finalizeUndoWithTitle(); only the outermost bracket names the step. A step
// registered while undoing or redoing keeps the record of the step it reverses.
// The bracket state is process-wide: one active document uses it at a time.

void prepareToUndo(UndoManager& undoManager);
bool isPreparedToUndo(const UndoManager& undoManager);
void finalizeUndoWithTitle(UndoManager& undoManager, const std::optional<QString>& title,
                           const std::shared_ptr<KivPropertiesImage>& image,
                           const std::optional<QJsonObject>& auxData);
QString JSONWithTitle(const std::optional<QString>& title, const std::shared_ptr<KivPropertiesImage>& image,
                      const std::optional<QJsonObject>& auxData);
// The JSON object of an action name; none when the text is not a JSON object.
std::optional<QJsonObject> dictFromJSONString(const QString& string);

// The title of the next undo or redo step: "title" of its record, the plain
// action name when it is not a record, none when the record has no title.
std::optional<QString> undoTitle(const UndoManager& undoManager);
std::optional<QString> redoTitle(const UndoManager& undoManager);
// "auxData" of the next undo or redo step's record.
std::optional<QJsonObject> undoAuxData(const UndoManager& undoManager);
std::optional<QJsonObject> redoAuxData(const UndoManager& undoManager);
// "undoDetails" of the next undo step, "redoDetails" of the next redo step.
std::optional<QJsonObject> undoDetails(const UndoManager& undoManager);
std::optional<QJsonObject> redoDetails(const UndoManager& undoManager);

// Around an undo or redo the application runs: before it, the layer selection
// to restore is taken from the step (the state before its change for an undo,
// after it for a redo); once it has run, the image takes that selection back.
void startUndo(UndoManager& undoManager);
void startRedo(UndoManager& undoManager);
void finishToUndoOrRedoWithImage(UndoManager& undoManager, const std::shared_ptr<KivPropertiesImage>& image);

// Around the undo that removes a step to merge it into a new one: while the
// flag is on, the undone actions hand their values back instead of applying them.
void startRemovingUndo(UndoManager& undoManager);
void finishRemovingUndo(UndoManager& undoManager);
bool isRemovingUndo(const UndoManager& undoManager);
bool isRemovingUndo();

// Forgets the process-wide bracket state; for tests.
void resetUndoDetailsState();
