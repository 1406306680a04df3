#pragma once

#include <QString>

#include <vector>

// The filters the Filters menu offers, in menu order: each row's menu title
// and the class name the filter edit starts it by. Two pairs of titles differ
// only by their trailing dots ("Sharpen..." and "Sharpen", "Edge Detect..."
// and "Edge Detect") and name distinct filters.
class MVFilterCatalogue {
public:
    struct Row {
        QString title;
        QString uniqId;
    };

    static const std::vector<Row>& allRows();
    // The menu title of the remembered filter class: "Apply Last Filter"
    // without one, "Uknown Filter" for a class outside the catalogue.
    static QString lastFilterName(const QString& lastFilterClass);
    // What "Apply Last Filter" reads: the last filter's name without "...".
    static QString lastFilterMenuTitle(const QString& lastFilterClass);
};
