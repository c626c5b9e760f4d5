import Orbelle.Icons 1.0

IconBase {
    source: "svg/ExposurePlus1.svg"
}
