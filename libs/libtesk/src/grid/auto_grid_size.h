#pragma once

#include <QObject>
#include <QTimer>

// For a number of videos of one aspect ratio in an area, picks the columns
// and the video width that use the width best. Rows and columns follow at
// once; the video size follows 33 ms after the last change, so a burst of
// writes (a window being resized) gives one size change. Created by QML;
// lives on the main thread.
class AutoGridSize : public QObject {
    Q_OBJECT
    Q_PROPERTY(int videoCount READ videoCount WRITE setVideoCount NOTIFY videoCountChanged)
    Q_PROPERTY(double aspectRatio READ aspectRatio WRITE setAspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(int maxWidth READ maxWidth WRITE setMaxWidth NOTIFY maxWidthChanged)
    Q_PROPERTY(int maxHeight READ maxHeight WRITE setMaxHeight NOTIFY maxHeightChanged)
    Q_PROPERTY(int minVideoWidth READ minVideoWidth WRITE setMinVideoWidth NOTIFY minVideoWidthChanged)
    Q_PROPERTY(int maxVideoWidth READ maxVideoWidth WRITE setMaxVideoWidth NOTIFY maxVideoWidthChanged)
    Q_PROPERTY(int symmetricScore READ symmetricScore WRITE setSymmetricScore NOTIFY symmetricScoreChanged)
    Q_PROPERTY(int videoWidth READ videoWidth NOTIFY videoWidthChanged)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY videoHeightChanged)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int columns READ columns NOTIFY columnsChanged)

public:
    explicit AutoGridSize(QObject* parent = nullptr);
    ~AutoGridSize() override;

    int videoCount() const { return videoCount_; }
    double aspectRatio() const { return aspectRatio_; }
    int maxWidth() const { return maxWidth_; }
    int maxHeight() const { return maxHeight_; }
    int minVideoWidth() const { return minVideoWidth_; }
    int maxVideoWidth() const { return maxVideoWidth_; }
    int symmetricScore() const { return symmetricScore_; }
    int videoWidth() const { return videoWidth_; }
    int videoHeight() const { return videoHeight_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    void setVideoCount(int value);
    // Ignores a ratio that is not a finite positive number: the search divides by it.
    void setAspectRatio(double value);
    void setMaxWidth(int value);
    void setMaxHeight(int value);
    // Raised to 10 before it is compared.
    void setMinVideoWidth(int value);
    void setMaxVideoWidth(int value);
    void setSymmetricScore(int value);

    static void registerType();

signals:
    void videoCountChanged();
    void aspectRatioChanged();
    void maxWidthChanged();
    void maxHeightChanged();
    void minVideoWidthChanged();
    void maxVideoWidthChanged();
    void symmetricScoreChanged();
    void videoWidthChanged();
    void videoHeightChanged();
    void rowsChanged();
    void columnsChanged();

private slots:
    void updateWidthAndHeightFromBest();

private:
    void computeBest();
    int clampWidth(double width) const;

    QTimer timer_;
    int bestWidth_ = 0;
    int bestHeight_ = 0;
    int videoWidth_ = 0;
    int videoHeight_ = 0;
    int rows_ = 0;
    int columns_ = 0;
    double aspectRatio_ = 0.75;
    int videoCount_ = 0;
    int maxWidth_ = 0;
    int maxHeight_ = 0;
    int minVideoWidth_ = 10;
    int maxVideoWidth_ = 10;
    int symmetricScore_ = 0;
};
