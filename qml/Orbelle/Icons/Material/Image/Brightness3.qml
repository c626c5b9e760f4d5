import Orbelle.Icons 1.0

IconBase {
    source: "svg/Brightness3.svg"
}
