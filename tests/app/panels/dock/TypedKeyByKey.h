#pragma once

// Typing into a row's spin box one key at a time, as the user does, checking
// after each key that the field still reads what was typed with the cursor
// after it: a panel that puts the value back while the user types drops keys.

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

inline void typeKeyByKeyThenReturn(QDoubleSpinBox* box, const std::string& text) {
    ASSERT_TRUE(box);
    QLineEdit* field = box->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    box->setFocus();
    box->selectAll();
    QString typed;
    for (const char key : text) {
        QTest::keyClick(box, key);
        typed += QLatin1Char(key);
        EXPECT_EQ(field->text(), box->prefix() + typed + box->suffix()) << "after typing " << typed.toStdString();
        EXPECT_EQ(field->cursorPosition(), box->prefix().size() + typed.size());
    }
    QTest::keyClick(box, Qt::Key_Return);
}
