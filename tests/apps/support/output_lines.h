#pragma once

#include <QByteArray>
#include <QList>

// The merged output of a process under test, searched line by line.
class OutputLines {
public:
    QByteArray out() const { return out_; }
    QList<QByteArray> lines() const { return out_.split('\n'); }
    // Index of the first output line containing text at or after `from`, or -1.
    int indexOf(const QByteArray& text, int from = 0) const
    {
        const auto all = lines();
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).contains(text))
                return i;
        return -1;
    }
    int count(const QByteArray& text) const
    {
        int n = 0;
        for (const QByteArray& l : lines())
            n += l.contains(text) ? 1 : 0;
        return n;
    }

protected:
    QByteArray out_;
};
