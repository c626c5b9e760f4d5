import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2
import Orbelle.Base 1.0
import Orbelle.Theme 1.0
import zediva 1.0
import App.Ostrel.Components 1.0
import App.Ostrel.Components.Window 1.0
import "../../support/qml"

// The shell's parts on their own: snack messages, update bar, loading pane,
// title bar and the licence window, against the fake application object.
TestCase {
    id: tc

    name: "ShellParts"
    visible: true
    width: 800
    height: 600
    when: windowShown

    // What the main window gives every file of the interface.
    function dTr(context, id) {
        return qsTranslate(context, id) + App.languageChangeMarker;
    }

    function init() {
        OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
        App.resetForTest();
        Theme.darkTheme = true;
    }

    NotificationContext {
        id: shownContext

        name: "shown"
        display: true
    }
    NotificationContext {
        id: hiddenContext

        name: "hidden"
        display: false
    }
    Component {
        id: snackbarComponent

        Snackbar {
            holdDuration: 10
            slideInDuration: 10
            slideOutDuration: 10
            textFadeInDuration: 10
        }
    }
    SignalSpy {
        id: snackSpy

        signalName: "busyChanged"
    }

    function test_snackbarShowsOnlyHighNoticesOfDisplayedContexts_data() {
        return [{
                "tag": "low shown",
                "priority": NotificationInfo.Priority_Low,
                "display": true,
                "shown": false
            }, {
                "tag": "high shown",
                "priority": NotificationInfo.Priority_High,
                "display": true,
                "shown": true
            }, {
                "tag": "max shown",
                "priority": NotificationInfo.Priority_Max,
                "display": true,
                "shown": false
            }, {
                "tag": "low hidden",
                "priority": NotificationInfo.Priority_Low,
                "display": false,
                "shown": false
            }, {
                "tag": "high hidden",
                "priority": NotificationInfo.Priority_High,
                "display": false,
                "shown": false
            }, {
                "tag": "max hidden",
                "priority": NotificationInfo.Priority_Max,
                "display": false,
                "shown": false
            }];
    }
    function test_snackbarShowsOnlyHighNoticesOfDisplayedContexts(d) {
        var bar = createTemporaryObject(snackbarComponent, tc);
        snackSpy.target = bar;
        snackSpy.clear();
        notificationManager.notify(d.display ? shownContext : hiddenContext, d.priority, "Title", "message");
        if (d.shown) {
            compare(bar.busy, true);
            compare(bar.currentText, "Title message");
        } else {
            // Nothing queued now, nothing starting later.
            compare(bar.busy, false);
            compare(bar.pending, 0);
            wait(50);
            compare(snackSpy.count, 0);
        }
    }

    Component {
        id: updatebarComponent

        Item {
            property alias bar: bar

            anchors.fill: parent

            Updatebar {
                id: bar

                application: App
            }
        }
    }

    function test_updatebarOffersAReadyUpdateUntilPutOff() {
        var holder = createTemporaryObject(updatebarComponent, tc);
        var bar = holder.bar;
        compare(bar.show, false);
        App.updateStatus = UpdaterClass.Downloading;
        compare(bar.show, false, "only a downloaded update is offered");
        App.updateStatus = UpdaterClass.UpdateReady;
        compare(bar.show, true);
        compare(bar.text.indexOf("A new version of ostrel is available"), 0);
        bar.clicked();
        compare(App.startUpdateProcessCalls, 1);
        bar.close();
        compare(bar.show, false);
        App.updateStatus = UpdaterClass.Checking;
        App.updateStatus = UpdaterClass.UpdateReady;
        compare(bar.show, false, "put off for the rest of the run");
    }

    function test_updatebarNamesTheVersionInDeveloperModeOnly() {
        var holder = createTemporaryObject(updatebarComponent, tc);
        App.updateVersion = "2.3.4";
        App.updateStatus = UpdaterClass.UpdateReady;
        verify(holder.bar.text.indexOf("2.3.4") < 0);
        App.devMode = true;
        verify(holder.bar.text.indexOf(" (2.3.4)") > 0);
    }

    Component {
        id: loadingPaneComponent

        LoadingPane {
            anchors.fill: parent
            clientService: App.clientService
        }
    }

    function test_outdatedVersionReplacesTheLoadingColumn() {
        var pane = createTemporaryObject(loadingPaneComponent, tc, {
                "text": "waiting"
            });
        var text = findChild(pane, "loadingText");
        var box = findChild(pane, "connectErrorLoader");
        verify(text.visible);
        compare(box.active, false);
        App.clientService.errorCode = ServiceError.AuthenticationFailed;
        compare(box.active, false, "only an outdated version gets the box");
        App.clientService.errorCode = ServiceError.VersionOutdated;
        compare(box.active, true);
        tryCompare(box, "status", Loader.Ready);
        verify(!text.visible);
        compare(findChild(box.item, "connectErrorTitle").text, "Update ostrel® to join the meeting");
        compare(findChild(box.item, "connectErrorButton").text, "Get the latest ostrel®");
    }

    function test_loadingPaneHidesAnEmptyText() {
        var pane = createTemporaryObject(loadingPaneComponent, tc, {
                "text": ""
            });
        verify(!findChild(pane, "loadingText").visible);
        pane.text = "Join a meeting";
        verify(findChild(pane, "loadingText").visible);
    }

    // The audio/video manager as the title bar reads it.
    FakeAvManager {
        id: fakeAv
    }
    Component {
        id: titlebarComponent

        Titlebar {
            width: 800
            avManager: fakeAv
            roomName: "Room A"
            userShortcuts: ({
                    "audio_toggle": "Ctrl+A",
                    "video_toggle": "Ctrl+Alt+C"
                })
            ecoMode: false
        }
    }
    SignalSpy {
        id: regionSpy

        signalName: "regionSelectionRequested"
    }

    function resetFakeAv() {
        fakeAv.audioInputPossible = true;
        fakeAv.audioInputOpen = false;
        fakeAv.audioInputMuted = false;
        fakeAv.audioInputEnabled = false;
        fakeAv.audioOutputOpen = true;
        fakeAv.videoCameraInputPossible = true;
        fakeAv.videoCameraInputOpen = false;
        fakeAv.videoCameraInputEnabled = false;
        fakeAv.screenInputPossible = true;
        fakeAv.cameraQuality.hqEnabled = false;
    }

    function test_titlebarButtonsAskAndShowWhatTheDevicesReport() {
        resetFakeAv();
        var bar = createTemporaryObject(titlebarComponent, tc);
        var mic = bar.microphoneButton;
        mouseClick(mic);
        compare(fakeAv.audioInputEnabled, true, "a click asks for the microphone");
        compare(mic.remoteChecked, false, "but it shows on only once it is open");
        fakeAv.audioInputOpen = true;
        compare(mic.remoteChecked, true);
        compare(mic.themeButtonInfo, Theme.button.flatIconFilledSuccess);
        fakeAv.audioInputMuted = true;
        compare(mic.themeButtonInfo, Theme.button.flatIconFilledWarning);
        fakeAv.audioInputOpen = false;
        compare(mic.themeButtonInfo, Theme.button.flatIconDefault);

        var cam = bar.cameraButton;
        mouseClick(cam);
        compare(fakeAv.videoCameraInputEnabled, true);
        fakeAv.videoCameraInputOpen = true;
        compare(cam.remoteChecked, true);
        fakeAv.videoCameraInputPossible = false;
        compare(cam.enabled, false);
        compare(cam.remoteChecked, false, "a camera that may not send shows off");
        compare(mic.shortcut, "Ctrl+A");
        compare(cam.shortcut, "Ctrl+Alt+C");
    }

    function test_titlebarShareClosesTheRegionWhenNoLongerAllowed() {
        resetFakeAv();
        var bar = createTemporaryObject(titlebarComponent, tc);
        regionSpy.target = bar;
        regionSpy.clear();
        mouseClick(bar.shareButton);
        compare(regionSpy.count, 1);
        compare(regionSpy.signalArguments[0][0], true);
        bar.regionSelectionActive = true;
        compare(bar.shareButton.remoteChecked, true);
        fakeAv.screenInputPossible = false;
        compare(regionSpy.count, 2);
        compare(regionSpy.signalArguments[1][0], false);
        fakeAv.screenInputPossible = true;
        bar.regionSelectionActive = false;
        fakeAv.screenInputPossible = false;
        compare(regionSpy.count, 2, "nothing to close when no region is open");
    }

    function test_titlebarIndicators_data() {
        return [{
                "tag": "hq",
                "hq": true,
                "eco": false,
                "speaker": true,
                "shown": ["hqIndicator"]
            }, {
                "tag": "hq under eco",
                "hq": true,
                "eco": true,
                "speaker": true,
                "shown": ["ecoIndicator"]
            }, {
                "tag": "speaker closed",
                "hq": false,
                "eco": false,
                "speaker": false,
                "shown": ["speakerOffIndicator"]
            }, {
                "tag": "nothing",
                "hq": false,
                "eco": false,
                "speaker": true,
                "shown": []
            }];
    }
    function test_titlebarIndicators(d) {
        resetFakeAv();
        fakeAv.cameraQuality.hqEnabled = d.hq;
        fakeAv.audioOutputOpen = d.speaker;
        var bar = createTemporaryObject(titlebarComponent, tc, {
                "ecoMode": d.eco
            });
        ["hqIndicator", "speakerOffIndicator", "ecoIndicator"].forEach(function (n) {
            compare(findChild(bar, n).visible, d.shown.indexOf(n) >= 0, n);
        });
    }

    function test_titlebarShowsTheRoomOnlyWhenWide() {
        resetFakeAv();
        var bar = createTemporaryObject(titlebarComponent, tc);
        var name = findChild(bar, "titlebarRoomName");
        compare(name.text, "Room A");
        verify(name.visible);
        bar.width = 380;
        verify(!name.visible);
    }

    // The interface's "DarkTheme" setting as the licence window sees it.
    QtObject {
        id: darkSetting

        property var value: true
    }
    Component {
        id: eulaComponent

        EulaModal {
            application: App
            languageSetting: coreSettings.setting("Language")
            darkThemeSetting: darkSetting
            screenGeometry: Qt.rect(1920, 100, 1600, 900)
        }
    }
    SignalSpy {
        id: declineSpy

        signalName: "closedWithoutAcceptance"
    }

    function test_eulaIsShownOnLightAndGivesTheThemeBack() {
        darkSetting.value = true;
        var w = createTemporaryObject(eulaComponent, tc);
        compare(darkSetting.value, true, "nothing changes before it shows");
        w.show();
        tryCompare(w, "visible", true);
        compare(darkSetting.value, false);
        w.close();
        tryCompare(w, "visible", false);
        compare(darkSetting.value, true);

        darkSetting.value = false;
        w.show();
        tryCompare(w, "visible", true);
        w.hide();
        tryCompare(w, "visible", false);
        compare(darkSetting.value, false, "a light theme stays light");
    }

    function test_eulaCentresOnThePrimaryScreenWithItsOffset() {
        var w = createTemporaryObject(eulaComponent, tc);
        compare(w.width, 800);
        compare(w.height, 450);
        compare(w.x, 1920 + 400);
        compare(w.y, 100 + 225);
    }

    function test_eulaFlagsSwitchTheLanguageAndEveryText() {
        var w = createTemporaryObject(eulaComponent, tc);
        w.show();
        tryCompare(w, "visible", true);
        var title = findChild(w.contentItem, "eulaSubheading");
        var body = findChild(w.contentItem, "eulaText");
        compare(title.text, "End User License Agreement");
        compare(w.title, "End User License Agreement");
        verify(body.text.indexOf("licence text [en]") >= 0);
        verify(findChild(findChild(w.contentItem, "flag_de"), "flagCover").visible);
        verify(!findChild(findChild(w.contentItem, "flag_en"), "flagCover").visible);

        var changes = App.languageChanges;
        mouseClick(findChild(w.contentItem, "flag_de"));
        compare(coreSettings.setting("Language").value, "de");
        verify(App.languageChanges > changes);
        compare(title.text, "Endbenutzer-Lizenzvereinbarung");
        compare(w.title, "Endbenutzer-Lizenzvereinbarung");
        compare(findChild(w.contentItem, "eulaAccept").text, "Akzeptieren");
        verify(body.text.indexOf("licence text [de]") >= 0);
        verify(!findChild(findChild(w.contentItem, "flag_de"), "flagCover").visible);
        verify(findChild(findChild(w.contentItem, "flag_en"), "flagCover").visible);

        mouseClick(findChild(w.contentItem, "flag_en"));
        compare(title.text, "End User License Agreement");
    }

    function test_eulaAcceptsOrEndsTheProgram_data() {
        return [{
                "tag": "accept",
                "button": "eulaAccept",
                "accepted": true
            }, {
                "tag": "decline",
                "button": "eulaDecline",
                "accepted": false
            }, {
                "tag": "window closed",
                "button": "",
                "accepted": false
            }];
    }
    function test_eulaAcceptsOrEndsTheProgram(d) {
        var w = createTemporaryObject(eulaComponent, tc);
        declineSpy.target = w;
        declineSpy.clear();
        w.show();
        tryCompare(w, "visible", true);
        if (d.button !== "")
            mouseClick(findChild(w.contentItem, d.button));
        else
            w.close();
        tryCompare(w, "visible", false);
        compare(App.eulaAccepted, d.accepted);
        compare(declineSpy.count, d.accepted ? 0 : 1);
    }
}
