import Orbelle.Icons 1.0

IconBase {
    source: "svg/Search.svg"
}
